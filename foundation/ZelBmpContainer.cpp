/*
 * Reads BMP files from a folder and its direct subfolders into a tree of container, groups and
 * items, and looks them up by name without regard to letter case. An item enters its group's
 * vector, and a group its container's, when constructed with that owner; the destructor takes it
 * out again, so plain `delete` keeps the owning vectors correct. SetDir drives loading, FindImage
 * returns a stored picture, and GetImageList builds and caches a list of same-sized pictures with
 * transparency applied. IndexOfImage and FindImageList read only that cache, so they find nothing
 * until GetImageList has run for the same group name.
 */
#include "foundation/ZelBmpContainer.h"

#include "foundation/ZelException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {

// Applied to file names and to subfolder names alike, as an exact, case-sensitive match.
const QStringList kSkipped = {QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".uuid"),
                              QStringLiteral("#recycle"), QStringLiteral("Thumbs.db")};

// An empty folder stays empty instead of becoming "/", which would name the root directory.
QString withSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

TZelBitmapContainer *gContainer = nullptr;

void destroyContainer()
{
    delete gContainer;
    gContainer = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TZelBitmapContainerItem::TZelBitmapContainerItem(TZelBitmapContainerGroup *group)
{
    SetGroup(group);
}

TZelBitmapContainerItem::~TZelBitmapContainerItem()
{
    // Leaving the group here keeps its vector free of a dangling pointer, whoever deletes the
    // item.
    SetGroup(nullptr);
}

QString TZelBitmapContainerItem::Name() const
{
    // Only the last dot counts: "save.as.bmp" gives "save.as".
    const int dot = m_fileName.lastIndexOf(u'.');
    return dot < 0 ? m_fileName : m_fileName.left(dot);
}

void TZelBitmapContainerItem::SetGroup(TZelBitmapContainerGroup *group)
{
    if (m_group == group)
        return;
    if (m_group) {
        auto &items = m_group->m_items;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
    m_group = group;
    if (m_group)
        m_group->m_items.push_back(this);
}

void TZelBitmapContainerItem::LoadFromFile(const QString &fileName)
{
    // Cleared before anything can fail, so a failed load never leaves the previous picture behind.
    m_bitmap.reset();
    m_fileName.clear();
    const QFileInfo info(fileName);
    if (!info.isFile())
        return;
    auto picture = std::make_unique<QImage>();
    if (!picture->load(fileName, "BMP") || picture->isNull())
        return;
    m_bitmap = std::move(picture);
    m_fileName = info.fileName();
}

void TZelBitmapContainerItem::Assign(const TZelBitmapContainerItem &source)
{
    m_fileName = source.m_fileName;
    // The pixels are copied into an image of this item's own, so it does not depend on the
    // source's lifetime.
    m_bitmap = source.m_bitmap ? std::make_unique<QImage>(source.m_bitmap->copy()) : nullptr;
}

// ---------------------------------------------------------------------------------------------

TZelBitmapContainerGroup::TZelBitmapContainerGroup(TZelBitmapContainer *container)
{
    SetContainer(container);
}

TZelBitmapContainerGroup::~TZelBitmapContainerGroup()
{
    // The items must go while m_items still exists, because each item's destructor erases itself
    // from it.
    Clear();
    SetContainer(nullptr);
}

QString TZelBitmapContainerGroup::LookupName() const
{
    QString name = m_name;
    if (name.endsWith(u'/'))
        name.chop(1);
    return name.toLower();
}

void TZelBitmapContainerGroup::SetContainer(TZelBitmapContainer *container)
{
    if (m_container == container)
        return;
    if (m_container) {
        auto &groups = m_container->m_groups;
        groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
    }
    m_container = container;
    if (m_container)
        m_container->m_groups.push_back(this);
}

void TZelBitmapContainerGroup::Clear()
{
    // The loop ends because deleting an item removes it from m_items through SetGroup(nullptr); a
    // range-for would have its iterators invalidated.
    while (!m_items.empty())
        delete m_items.back();
}

void TZelBitmapContainerGroup::LoadFromDir(const QString &folder)
{
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (kSkipped.contains(entry))
            continue;
        if (QFileInfo(entry).suffix().toUpper() != QLatin1String("BMP") || !entry.contains(u'.'))
            continue;
        // The item stays in the group even when its file cannot be read, then with an empty name
        // and a null Bitmap, so users of Items() must check for null.
        auto *item = new TZelBitmapContainerItem(this);
        item->LoadFromFile(dir.filePath(entry));
    }
}

void TZelBitmapContainerGroup::Assign(const TZelBitmapContainerGroup &source)
{
    Clear();
    m_name = source.m_name;
    for (const TZelBitmapContainerItem *item : source.m_items)
        (new TZelBitmapContainerItem(this))->Assign(*item);
}

// ---------------------------------------------------------------------------------------------

TZelBitmapContainer::TZelBitmapContainer() = default;

TZelBitmapContainer::~TZelBitmapContainer()
{
    ClearGroups();
}

void TZelBitmapContainer::ClearGroups()
{
    // Each group's destructor removes it from m_groups through SetContainer(nullptr), which is
    // what ends the loop.
    while (!m_groups.empty())
        delete m_groups.back();
}

void TZelBitmapContainer::SetDir(const QString &folder)
{
    ClearGroups();
    // Stored before loading because LoadFromDir builds each group's path from m_dir.
    m_dir = withSlash(folder);
    if (!m_dir.isEmpty() && QFileInfo(m_dir).isDir())
        LoadFromDir(m_dir);
}

void TZelBitmapContainer::LoadFromDir(const QString &folder)
{
    const QString root = withSlash(folder);
    QStringList folders{root};
    const QDir dir(root);
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (!kSkipped.contains(entry))
            folders.append(root + entry + u'/');
    ClearGroups();
    for (const QString &path : folders) {
        // Relative to the root: the folder itself gives "", a subfolder gives for example
        // "24x24/".
        const QString name = path.mid(root.size());
        QString lookup = name;
        if (lookup.endsWith(u'/'))
            lookup.chop(1);
        TZelBitmapContainerGroup *group = FindGroup(lookup);
        if (!group) {
            group = new TZelBitmapContainerGroup(this);
            group->SetName(name);
        }
        group->Clear();
        if (!m_dir.isEmpty())
            group->LoadFromDir(m_dir + group->Name());
    }
}

// The name is given without a trailing "/"; an empty name finds the group of the container's own
// folder.
TZelBitmapContainerGroup *TZelBitmapContainer::FindGroup(const QString &name) const
{
    const QString wanted = name.toLower();
    for (TZelBitmapContainerGroup *g : m_groups)
        if (g->LookupName() == wanted)
            return g;
    return nullptr;
}

// The pointer belongs to the item and dies with it, for instance when SetDir or ClearGroups runs.
const QImage *TZelBitmapContainer::FindImage(const QString &groupName, const QString &pictureName) const
{
    const TZelBitmapContainerGroup *group = FindGroup(groupName);
    if (!group)
        return nullptr;
    const QString wanted = pictureName.toUpper();
    for (const TZelBitmapContainerItem *item : group->Items())
        if (item->Name().toUpper() == wanted)
            return item->Bitmap();
    return nullptr;
}

const TZelImageList *TZelBitmapContainer::GetImageList(const QString &groupName)
{
    // Compared exactly, unlike FindGroup, so "24x24" and "24X24" each get a list of their own.
    for (const auto &r : m_imageLists)
        if (r->groupName == groupName)
            return &r->list;
    const TZelBitmapContainerGroup *group = FindGroup(groupName);
    // An unknown group is not cached, so a later call can still find it once it is loaded.
    if (!group)
        return nullptr;
    auto record = std::make_unique<TImageListRecord>();
    record->groupName = groupName;
    int width = 0;
    int height = 0;
    // May throw for a name such as "extra", whose parts around the "x" are no integers; nothing
    // has been cached by then.
    ParseSize(groupName, width, height);
    // A name without a size, or a non-square one such as "24x16", yields an empty list, which is
    // cached too.
    if (width == height && width > 0) {
        for (const TZelBitmapContainerItem *item : group->Items()) {
            const QImage *picture = item->Bitmap();
            if (!picture || picture->width() != width || picture->height() != height)
                continue;
            // Picture and name are appended together, so a position in names is also the position
            // in list; IndexOfImage relies on this.
            record->list.append(QPixmap::fromImage(ZelTransparentGlyph(*picture)));
            record->names.append(item->Name().toLower());
        }
    }
    // Records are held by pointer, so list addresses already handed out survive growth of the
    // vector.
    m_imageLists.push_back(std::move(record));
    return &m_imageLists.back()->list;
}

int TZelBitmapContainer::IndexOfImage(const QString &groupName, const QString &pictureName) const
{
    for (const auto &r : m_imageLists)
        if (r->groupName == groupName)
            return static_cast<int>(r->names.indexOf(pictureName.toLower()));
    return -1;
}

const TZelImageList *TZelBitmapContainer::FindImageList(const QString &groupName) const
{
    for (const auto &r : m_imageLists)
        if (r->groupName == groupName)
            return &r->list;
    return nullptr;
}

void TZelBitmapContainer::Assign(const TZelBitmapContainer &source)
{
    // Without this check ClearGroups would destroy the very groups about to be copied.
    if (&source == this)
        return;
    ClearGroups();
    for (const TZelBitmapContainerGroup *g : source.m_groups)
        (new TZelBitmapContainerGroup(this))->Assign(*g);
}

// ---------------------------------------------------------------------------------------------

void ParseSize(const QString &groupName, int &width, int &height)
{
    width = 0;
    height = 0;
    const QString name = groupName.toLower();
    // For "24x16" the index is 2, so the left part is "24" and the part from 3 on is "16".
    const int x = name.indexOf(u'x');
    if (name.isEmpty() || x < 0)
        return;
    const auto toInt = [](const QString &part) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            throw TZelException(QStringLiteral("\"%1\" is an invalid integer").arg(part));
        return value;
    };
    width = toInt(name.left(x));
    height = toInt(name.mid(x + 1));
}

QImage ZelGlyphPlaceholder(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    // The box starts at (1, 1), so pixel (0, 0) stays magenta and ZelTransparentGlyph clears the
    // surrounding border.
    img.fill(QColor(255, 0, 255));
    // Below 3 pixels no box fits inside the border, so the picture stays plain magenta.
    if (width < 3 || height < 3)
        return img;
    const QColor grey(0x80, 0x80, 0x80);
    QPainter p(&img);
    // The box (1, 1)-(width - 1, height - 1), right and bottom exclusive: white inside a grey frame.
    const QRect box(1, 1, width - 2, height - 2);
    p.fillRect(box, Qt::white);
    p.fillRect(QRect(box.left(), box.top(), box.width(), 1), grey);
    p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), grey);
    p.fillRect(QRect(box.left(), box.top(), 1, box.height()), grey);
    p.fillRect(QRect(box.right(), box.top(), 1, box.height()), grey);
    // The cross; a pen's end point is not drawn.
    p.setPen(grey);
    p.drawLine(1, 1, width - 2, height - 2);
    p.drawLine(1, height - 2, width - 2, 1);
    return img;
}

void LoadGlyph(const TZelBitmapContainer &container, QImage &target, const QString &groupName,
               const QString &pictureName)
{
    // A picture that is missing or could not be read gives null and falls through to the
    // placeholder; only then is the group name parsed, which may throw.
    if (const QImage *picture = container.FindImage(groupName, pictureName)) {
        target = picture->copy();
        return;
    }
    int width = 0;
    int height = 0;
    ParseSize(groupName, width, height);
    if (width != 0 && height != 0)
        target = ZelGlyphPlaceholder(width, height);
}

QImage ZelTransparentGlyph(const QImage &picture)
{
    if (picture.isNull())
        return {};
    // Gives every pixel one 32-bit QRgb with alpha, which the loop can compare and overwrite
    // directly.
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    // Taken before the loop, which clears pixel (0, 0) itself first.
    const QRgb key = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return img;
}

TZelBitmapContainer &ZelBitmapContainer()
{
    if (!gContainer) {
        gContainer = new TZelBitmapContainer();
        gContainer->SetDir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Images")));
        // Frees the container as the application object shuts down, instead of leaving it to the
        // end of the process; destroyContainer also resets the pointer, so a later call would
        // build a new one.
        qAddPostRoutine(destroyContainer);
    }
    return *gContainer;
}

#pragma once
// The command pictures (glyphs): "Images" below the program folder, one group per direct
// subfolder ("24x24", "16x16", ...) plus the folder itself, one item per ".bmp" file. A glyph is
// found by group and name (the file name without extension); a missing one is drawn as a
// placeholder of the group's size. Pictures are transparent with the colour of their pixel (0, 0).
//
// FindAction and IsActionEnabled are offered here too; the one implementation is the registry's.
#include "foundation/ZelRibbon.h"
#include "foundation/ZelTrees.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TZelBitmapContainer;
class TZelBitmapContainerGroup;

class TZelBitmapContainerItem
{
public:
    explicit TZelBitmapContainerItem(TZelBitmapContainerGroup *group = nullptr);
    ~TZelBitmapContainerItem();
    TZelBitmapContainerItem(const TZelBitmapContainerItem &) = delete;
    TZelBitmapContainerItem &operator=(const TZelBitmapContainerItem &) = delete;

    // The picture as read; null when none was loaded.
    const QImage *Bitmap() const { return m_bitmap.get(); }
    QString FileName() const { return m_fileName; }
    // FileName without its extension.
    QString Name() const;
    TZelBitmapContainerGroup *Group() const { return m_group; }
    // Moves the item from its old group's list to the new one's.
    void SetGroup(TZelBitmapContainerGroup *group);

    // Frees the picture; loads the file as a Windows bitmap when it exists. A file that cannot be
    // read leaves the item without picture and file name.
    void LoadFromFile(const QString &fileName);
    void Assign(const TZelBitmapContainerItem &source);

private:
    std::unique_ptr<QImage> m_bitmap;
    TZelBitmapContainerGroup *m_group = nullptr;
    QString m_fileName;
};

class TZelBitmapContainerGroup
{
public:
    explicit TZelBitmapContainerGroup(TZelBitmapContainer *container = nullptr);
    virtual ~TZelBitmapContainerGroup();
    TZelBitmapContainerGroup(const TZelBitmapContainerGroup &) = delete;
    TZelBitmapContainerGroup &operator=(const TZelBitmapContainerGroup &) = delete;

    // The folder relative to the container's, with a trailing "/" for a subfolder; empty for the
    // container's own folder.
    QString Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    // Name without the trailing "/", in lower case.
    QString LookupName() const;
    const std::vector<TZelBitmapContainerItem *> &Items() const { return m_items; }
    TZelBitmapContainer *Container() const { return m_container; }
    void SetContainer(TZelBitmapContainer *container);
    void Clear();

    // One item per ".bmp" file of the folder (extension in any letter case), in name order.
    virtual void LoadFromDir(const QString &folder);
    void Assign(const TZelBitmapContainerGroup &source);

private:
    friend class TZelBitmapContainerItem;
    TZelBitmapContainer *m_container = nullptr;
    std::vector<TZelBitmapContainerItem *> m_items; // owned
    QString m_name;
};

class TZelBitmapContainer
{
public:
    TZelBitmapContainer();
    virtual ~TZelBitmapContainer();
    TZelBitmapContainer(const TZelBitmapContainer &) = delete;
    TZelBitmapContainer &operator=(const TZelBitmapContainer &) = delete;

    // The loaded folder, ending in "/".
    QString Dir() const { return m_dir; }
    // Frees all groups, stores the folder and loads it when it exists.
    void SetDir(const QString &folder);
    // The folder itself and its direct subfolders; deeper folders are never loaded.
    virtual void LoadFromDir(const QString &folder);

    const std::vector<TZelBitmapContainerGroup *> &Groups() const { return m_groups; }
    // The first group whose lookup name equals the name in lower case.
    TZelBitmapContainerGroup *FindGroup(const QString &name) const;
    // The picture of that name (any letter case) in the group, or null.
    const QImage *FindImage(const QString &groupName, const QString &pictureName) const;
    // A list of the group's pictures of exactly its square size, cached by the name as asked.
    const TZelImageList *GetImageList(const QString &groupName);
    // Position of the picture in the cached list of exactly that group name, or -1.
    int IndexOfImage(const QString &groupName, const QString &pictureName) const;
    const TZelImageList *FindImageList(const QString &groupName) const;
    // Copies every group with its pictures; not Dir.
    void Assign(const TZelBitmapContainer &source);
    void ClearGroups();

private:
    friend class TZelBitmapContainerGroup;
    struct TImageListRecord
    {
        QString groupName;
        QStringList names;
        TZelImageList list;
    };

    std::vector<TZelBitmapContainerGroup *> m_groups; // owned
    std::vector<std::unique_ptr<TImageListRecord>> m_imageLists;
    QString m_dir;
};

// Width and height from a group name like "24x24"; both 0 for an empty name or one without "x".
// Throws TZelException for a part that is not an integer.
void ParseSize(const QString &groupName, int &width, int &height);
// Copies the picture into target, or draws the placeholder of the group's size; with a size of 0
// target is left as it was.
void LoadGlyph(const TZelBitmapContainer &container, QImage &target, const QString &groupName,
               const QString &pictureName);
// The white box with a grey frame and cross on magenta (the transparent colour).
QImage ZelGlyphPlaceholder(int width, int height);
// The picture with the colour of its pixel (0, 0) made transparent, as buttons draw it.
QImage ZelTransparentGlyph(const QImage &picture);

// The program's container: "Images" below the program folder, loaded on first use.
TZelBitmapContainer &ZelBitmapContainer();

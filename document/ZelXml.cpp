#include "document/ZelXml.h"

#include "foundation/ZelException.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

class TZelStringWriter : public pugi::xml_writer
{
public:
    void write(const void *data, size_t size) override { text.append(static_cast<const char *>(data), size); }
    std::string text;
};

} // namespace

QByteArray ZelXmlToBytes(const pugi::xml_document &xml)
{
    TZelStringWriter writer;
    xml.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    // pugixml leaves ">" of attribute values as it is, writes tabs and line breaks as decimal
    // references and ends lines with LF; this pass gives our form. A literal "&" is always
    // written as "&amp;", so a "&#" can only be one of pugixml's references.
    const std::string &in = writer.text;
    std::string out;
    out.reserve(in.size() + in.size() / 16);
    bool inTag = false;
    bool inValue = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (inValue) {
            if (c == '"') {
                inValue = false;
                out += c;
            } else if (c == '>') {
                out += "&gt;";
            } else if (c == '&' && in.compare(i, 2, "&#") == 0) {
                const size_t end = in.find(';', i);
                const int code = std::stoi(in.substr(i + 2, end - i - 2));
                out += "&#x" + QByteArray::number(code, 16).toUpper().toStdString() + ';';
                i = end;
            } else {
                out += c;
            }
        } else if (inTag) {
            if (c == '"')
                inValue = true;
            else if (c == '>')
                inTag = false;
            out += c;
        } else {
            if (c == '<')
                inTag = true;
            else if (c == '\n')
                out += '\r';
            out += c;
        }
    }
    return QByteArray(out.data(), qsizetype(out.size()));
}

void ZelAddXmlDeclaration(pugi::xml_document &xml)
{
    pugi::xml_node declaration = xml.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
}

namespace {

constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_declaration;

bool parsed(const pugi::xml_document &xml, const pugi::xml_parse_result &result)
{
    if (result.status == pugi::status_no_document_element)
        return false;
    if (!result)
        throw TZelException(QStringLiteral("Invalid XML at offset %1: %2")
                                .arg(qlonglong(result.offset))
                                .arg(QString::fromUtf8(result.description())));
    return bool(xml.document_element());
}

} // namespace

bool ZelParseXml(pugi::xml_document &xml, const QByteArray &data)
{
    return parsed(xml, xml.load_buffer(data.constData(), size_t(data.size()), parseOptions));
}

bool ZelParseXmlInPlace(pugi::xml_document &xml, QByteArray &data)
{
    return parsed(xml, xml.load_buffer_inplace(data.data(), size_t(data.size()), parseOptions));
}

namespace {

// What the budget of the parse running on this thread has left; null when none runs. Every
// allocation of pugixml goes through here: elsewhere it is plain malloc. A refused allocation
// leaves -1, so that the parse's report of running out of memory is told from a real one.
thread_local qint64 *t_budgetLeft = nullptr;

void *budgetAllocate(size_t size)
{
    if (t_budgetLeft) {
        if (qint64(size) > *t_budgetLeft) {
            *t_budgetLeft = -1;
            return nullptr;
        }
        *t_budgetLeft -= qint64(size);
    }
    return std::malloc(size);
}

void budgetDeallocate(void *block)
{
    std::free(block);
}

// Installed before any budget is used; memory allocated before is freed the same way.
const bool budgetInstalled = [] {
    pugi::set_memory_management_functions(budgetAllocate, budgetDeallocate);
    return true;
}();

class TBudgetScope
{
public:
    explicit TBudgetScope(qint64 &left)
    {
        (void)budgetInstalled;
        t_budgetLeft = &left;
    }
    ~TBudgetScope() { t_budgetLeft = nullptr; }
    TBudgetScope(const TBudgetScope &) = delete;
    TBudgetScope &operator=(const TBudgetScope &) = delete;
};

} // namespace

bool TZelXmlBudget::Parse(pugi::xml_document &xml, const QByteArray &data)
{
    pugi::xml_parse_result result;
    {
        TBudgetScope scope(m_left);
        result = xml.load_buffer(data.constData(), size_t(data.size()), parseOptions);
    }
    return checked(xml, result);
}

bool TZelXmlBudget::ParseInPlace(pugi::xml_document &xml, QByteArray &data)
{
    // The text is held as long as the tree that points into it.
    if (data.size() > m_left)
        throw TZelException(m_refusal);
    m_left -= data.size();
    pugi::xml_parse_result result;
    {
        TBudgetScope scope(m_left);
        result = xml.load_buffer_inplace(data.data(), size_t(data.size()), parseOptions);
    }
    return checked(xml, result);
}

void TZelXmlBudget::Hold(qint64 bytes)
{
    if (bytes > m_left)
        throw TZelException(m_refusal);
    m_left -= std::max<qint64>(bytes, 0);
}

bool TZelXmlBudget::ParseFragmentInPlace(pugi::xml_document &xml, char *text, qint64 size)
{
    pugi::xml_parse_result result;
    {
        TBudgetScope scope(m_left);
        result = xml.load_buffer_inplace(text, size_t(size), parseOptions | pugi::parse_fragment,
                                         pugi::encoding_utf8);
    }
    return checked(xml, result);
}

void TZelXmlBudget::Store(qint64 bytes)
{
    const qint64 before = Allowance(m_stored);
    m_stored += std::max<qint64>(bytes, 0);
    m_left += Allowance(m_stored) - before;
}

bool TZelXmlBudget::checked(pugi::xml_document &xml, const pugi::xml_parse_result &result)
{
    if (m_left < 0) {
        xml.reset();
        m_left = 0;
        throw TZelException(m_refusal);
    }
    return parsed(xml, result);
}

bool ZelWithinTextBound(const char *value, qint64 bound)
{
    return qint64(strnlen(value, size_t(bound) + 1)) <= bound;
}

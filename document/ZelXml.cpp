#include "document/ZelXml.h"

#include "foundation/ZelException.h"

#include <QString>

namespace {

// pugixml leaves ">" of attribute values as it is, writes tabs and line breaks as decimal
// references and ends lines with LF; this writer turns its output into our form.
class TZelXmlTextWriter : public pugi::xml_writer
{
public:
    explicit TZelXmlTextWriter(QByteArray &out) : m_out(out) {}

    void write(const void *data, size_t size) override
    {
        const char *bytes = static_cast<const char *>(data);
        for (size_t i = 0; i < size; ++i) {
            const char c = bytes[i];
            if (m_inValue) {
                if (c == '"')
                    m_inValue = false;
                if (c == '>')
                    m_out += "&gt;";
                else
                    m_out += c;
            } else if (m_inTag) {
                if (c == '"')
                    m_inValue = true;
                else if (c == '>')
                    m_inTag = false;
                m_out += c;
            } else {
                if (c == '<')
                    m_inTag = true;
                if (c == '\n')
                    m_out += '\r';
                m_out += c;
            }
        }
    }

private:
    QByteArray &m_out;
    bool m_inTag = false;
    bool m_inValue = false;
};

} // namespace

QByteArray ZelXmlToBytes(const pugi::xml_document &xml)
{
    QByteArray out;
    TZelXmlTextWriter writer(out);
    xml.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    // A literal "&" is always written as "&amp;", so these can only be pugixml's references.
    out.replace("&#09;", "&#x9;");
    out.replace("&#10;", "&#xA;");
    out.replace("&#13;", "&#xD;");
    return out;
}

void ZelAddXmlDeclaration(pugi::xml_document &xml)
{
    pugi::xml_node declaration = xml.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
}

bool ZelParseXml(pugi::xml_document &xml, const QByteArray &data)
{
    const pugi::xml_parse_result result = xml.load_buffer(data.constData(), size_t(data.size()),
                                                          pugi::parse_default | pugi::parse_comments
                                                              | pugi::parse_declaration);
    if (result.status == pugi::status_no_document_element)
        return false;
    if (!result)
        throw TZelException(QStringLiteral("Invalid XML at offset %1: %2")
                                .arg(qlonglong(result.offset))
                                .arg(QString::fromUtf8(result.description())));
    return bool(xml.document_element());
}

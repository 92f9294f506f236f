#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

namespace tessellon {

// Thin read-only views over the engine's XML packets. Each accessor looks its attribute or
// child up when called; nothing is copied or validated ahead of time. Elements are matched by
// local name, so a namespace prefix or a changed namespace address does not hide them.
// Integer attributes that are missing or not numeric throw EXdebugError.

// Parses a packet body. The engine declares iso-8859-1 but writes UTF-8, so bytes that are
// valid UTF-8 are read as UTF-8 whatever the declaration says; anything else as Latin-1.
// Throws EXdebugError("Invalid response stream!") when the text is not well-formed XML.
QDomDocument parseXdebugPacket(const QByteArray &body);

// Packets nested deeper than this are refused: real replies stay far below it (the engine's
// max_depth feature bounds property nesting), and the limit keeps parsing cost linear.
inline constexpr int kXdebugMaxXmlDepth = 512;
// Throws EXdebugError naming the limit when `text` nests elements deeper than `maxDepth`, and
// "Invalid response stream!" when it is not well-formed.
void checkXdebugPacketDepth(const QString &text, int maxDepth);

class TXMLNodeView
{
public:
    TXMLNodeView() = default;
    explicit TXMLNodeView(const QDomElement &e) : m_e(e) {}
    bool isNull() const { return m_e.isNull(); }
    const QDomElement &element() const { return m_e; }

    QString text(const char *attr) const;      // empty when absent
    int integer(const char *attr) const;       // throws when absent or not numeric
    qint64 integer64(const char *attr) const;  // throws when absent or not numeric
    bool boolean(const char *attr) const;      // true exactly when it converts to 1
    QDomElement child(const char *localName) const;
    QList<QDomElement> children(const char *localName) const;
    // The value of the first child node, base64-decoded when `encoding` is "base64".
    QByteArray decodedValue() const;

protected:
    QDomElement m_e;
};

// Where the engine stopped: `filename`, `lineno`, `exception` and the exception message.
class IXMLMessageType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    QString Filename() const { return text("filename"); }
    int Lineno() const { return integer("lineno"); }
    QString Exception() const { return text("exception"); }
    QString Text() const { return m_e.text(); }
};

class TXMLEngineType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    QString Version() const { return text("version"); }
};

class TXMLInitType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    QString Fileuri() const { return text("fileuri"); }
    QString Language() const { return text("language"); }
    QString ProtocolVersion() const { return text("protocol_version"); }
    // Engine application ids may exceed 32 bits (they are process ids on some systems).
    qint64 Appid() const { return integer64("appid"); }
    QString Idekey() const { return text("idekey"); }
    TXMLEngineType Engine() const { return TXMLEngineType(child("engine")); }
};

class TXMLResponseType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    QString Command() const { return text("command"); }
    int TransactionId() const { return integer("transaction_id"); }
    QString Status() const { return text("status"); }
    QString Reason() const { return text("reason"); }
    bool HasMessage() const { return !child("message").isNull(); }
    IXMLMessageType Message() const { return IXMLMessageType(child("message")); }
};

class TXMLStreamType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    QString Type() const { return text("type"); }
    QString Encoding() const { return text("encoding"); }
    QByteArray Value() const; // empty when it cannot be read
};

class TXMLResponseBreakpointType : public TXMLResponseType
{
public:
    using TXMLResponseType::TXMLResponseType;
    // Engine breakpoint ids are large (application id * 10000 + n), so they are 64-bit.
    qint64 Id() const { return integer64("id"); }
};

class IXMLPropertyType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    QString Name() const { return text("name"); }
    QString Fullname() const { return text("fullname"); }
    QString Type() const { return text("type"); }
    QString Classname() const { return text("classname"); }
    bool Children() const { return boolean("children"); }
    int Numchildren() const { return integer("numchildren"); }
    QString Encoding() const { return text("encoding"); }
    int Count() const { return children("property").size(); }
    IXMLPropertyType Item(int index) const { return IXMLPropertyType(children("property").value(index)); }
    // All members at once: walking by index costs a scan per member.
    QList<IXMLPropertyType> Items() const;
    // The raw bytes of the value, and the same read as UTF-8 text.
    QByteArray ValueBytes() const { return decodedValue(); }
    QString Value() const { return QString::fromUtf8(decodedValue()); }
    // The value's full length in bytes as the engine reports it; -1 when not reported.
    qint64 Size() const;
    // The page of members this element holds and the engine's page size; -1 when absent.
    int Page() const;
    int PageSize() const;
    // True when the engine sent fewer bytes than the value has (its max_data limit).
    bool Truncated() const { return Size() > ValueBytes().size(); }
    // The value for display: bytes that are not UTF-8 shown as \xNN escapes, and a
    // truncated value marked with the part shown and the full length. `truncated`, when
    // given, receives Truncated() without decoding the value a second time.
    QString DisplayValue(bool *truncated = nullptr) const;
};

class TXMLErrorType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    int Code() const; // 0 when the element or its code is missing
    QString Message() const { return m_e.isNull() ? QString() : TXMLNodeView(child("message")).element().text(); }
};

class TXMLResponseEvalType : public TXMLResponseType
{
public:
    using TXMLResponseType::TXMLResponseType;
    bool HasProperty() const { return !child("property").isNull(); }
    IXMLPropertyType Property() const { return IXMLPropertyType(child("property")); }
    TXMLErrorType Error() const { return TXMLErrorType(child("error")); }
};

class TXMLStackType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    QString Where() const { return text("where"); }
    int Level() const { return integer("level"); }
    QString Type() const { return text("type"); }
    QString Filename() const { return text("filename"); }
    int Lineno() const { return integer("lineno"); }
};

class IXMLResponseStackType : public TXMLResponseType
{
public:
    using TXMLResponseType::TXMLResponseType;
    int Count() const { return children("stack").size(); }
    TXMLStackType Item(int index) const { return TXMLStackType(children("stack").value(index)); }
};

class TXMLContextType : public TXMLNodeView
{
public:
    using TXMLNodeView::TXMLNodeView;
    QString Name() const { return text("name"); }
    int Id() const { return integer("id"); }
};

class IXMLResponseContextNamesType : public TXMLResponseType
{
public:
    using TXMLResponseType::TXMLResponseType;
    int Count() const { return children("context").size(); }
    TXMLContextType Item(int index) const { return TXMLContextType(children("context").value(index)); }
};

class IXMLResponseContextType : public TXMLResponseType
{
public:
    using TXMLResponseType::TXMLResponseType;
    int Context() const { return integer("context"); }
    int Count() const { return children("property").size(); }
    IXMLPropertyType Item(int index) const { return IXMLPropertyType(children("property").value(index)); }
    QList<IXMLPropertyType> Items() const;
};

} // namespace tessellon

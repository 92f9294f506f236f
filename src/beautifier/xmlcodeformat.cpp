/*
 * Reads, edits and writes the beautifier's profiles as an XML document held in a DOM. The two view
 * classes keep no copy of the data: getters look elements up on each call, and setters change the
 * shared tree at once. Options travel through the table from codeFormatOptionFields, which links
 * element names to struct members, so reading and writing follow the same list. The free functions
 * build on the views to create, load, reset and save documents. A null view stands for a failed
 * load or a profile that was not found.
 */
#include "beautifier/xmlcodeformat.h"

#include "beautifier/log.h"
#include "common/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

namespace tessellon {

namespace {

const QString kRoot = QStringLiteral("codeFormat");
const QString kLastProfileName = QStringLiteral("lastProfileName");
const QString kProfiles = QStringLiteral("codeFormatProfiles");
const QString kProfile = QStringLiteral("codeFormatProfile");
const QString kProfileName = QStringLiteral("profileName");

QDomElement childElement(const QDomElement &parent, const QString &name)
{
    return parent.firstChildElement(name);
}

// Returns the child named `name`, creating it (appended) when missing.
QDomElement ensureChild(QDomElement parent, const QString &name)
{
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull()) {
        child = parent.ownerDocument().createElement(name);
        parent.appendChild(child);
    }
    return child;
}

void setText(QDomElement element, const QString &text)
{
    // Every child goes, not just the first text node, because text() joins all the text below an
    // element. An empty string leaves the element in place without children.
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    if (!text.isEmpty())
        element.appendChild(element.ownerDocument().createTextNode(text));
}

// Accepts true and false in any letter case, and 1 and 0, with surrounding blanks. Anything else,
// including empty text, clears `ok`, and the returned false then carries no meaning.
bool parseBool(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return false;
    *ok = false;
    return false;
}

// Writes the element, its attributes and its children recursively in document order. CDATA
// sections come out as ordinary escaped text, and other nodes such as XML comments are not
// written.
void writeElement(QXmlStreamWriter &w, const QDomElement &element)
{
    w.writeStartElement(element.tagName());
    const QDomNamedNodeMap attrs = element.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        w.writeAttribute(a.name(), a.value());
    }
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            writeElement(w, n.toElement());
        else if (n.isText() || n.isCDATASection())
            w.writeCharacters(n.nodeValue());
    }
    w.writeEndElement();
}

} // namespace

QString TXMLCodeFormatProfileType::profileName() const
{
    // A missing element yields a null QDomElement, whose text is empty, so a profile without a
    // name reads as "".
    return childElement(m_element, kProfileName).text();
}

void TXMLCodeFormatProfileType::setProfileName(const QString &name)
{
    QDomElement e = childElement(m_element, kProfileName);
    if (e.isNull()) {
        e = m_element.ownerDocument().createElement(kProfileName);
        // The name goes in front of the options. With no children yet, the reference node is null
        // and QDom inserts the element as the first child.
        m_element.insertBefore(e, m_element.firstChild());
    }
    setText(e, name);
}

bool TXMLCodeFormatProfileType::readOptions(TCodeFormatOptions *options) const
{
    // Values gather in a local copy, so a failure halfway through leaves the caller's options as
    // they were.
    TCodeFormatOptions read;
    for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
        const QDomElement e = childElement(m_element, QString::fromLatin1(f.element));
        if (e.isNull() && f.optional)
            continue; // profiles written before the option existed keep its default
        if (e.isNull())
            return false;
        bool ok = false;
        if (f.isBool) {
            read.*f.boolMember = parseBool(e.text(), &ok);
        } else {
            // toInt clears `ok` for empty text, for "3x" and for numbers outside the int range, so
            // such a profile is rejected below.
            const int v = e.text().trimmed().toInt(&ok);
            read.*f.intMember = v;
        }
        if (!ok)
            return false;
    }
    // The loop stores values straight into the members and bypasses the setters. Passing these
    // values through their setters applies whatever rules those hold to numbers from the file too.
    read.setNewLineAfterPhpStart(read.NewLineAfterPhpStart);
    read.setNewLineBeforePhpEnd(read.NewLineBeforePhpEnd);
    read.setMaxEmpytLines(read.MaxEmpytLines);
    *options = read;
    return true;
}

void TXMLCodeFormatProfileType::writeOptions(const TCodeFormatOptions &options)
{
    // Creating the name first keeps it ahead of the options in an empty profile. Elements that
    // exist stay where they are, and missing ones are appended in table order.
    ensureChild(m_element, kProfileName);
    for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
        QDomElement e = ensureChild(m_element, QString::fromLatin1(f.element));
        setText(e, f.isBool ? QString::fromLatin1(options.*f.boolMember ? "true" : "false")
                            : QString::number(options.*f.intMember));
    }
}

TXMLCodeFormatType::TXMLCodeFormatType(QDomDocument document)
    : m_document(document)
{
}

QString TXMLCodeFormatType::lastProfileName() const
{
    return childElement(m_document.documentElement(), kLastProfileName).text();
}

void TXMLCodeFormatType::setLastProfileName(const QString &name)
{
    QDomElement root = m_document.documentElement();
    QDomElement e = childElement(root, kLastProfileName);
    if (e.isNull()) {
        e = m_document.createElement(kLastProfileName);
        // Placed first so that it precedes the list of profiles.
        root.insertBefore(e, root.firstChild());
    }
    setText(e, name);
}

// Creates the list when it is missing and so may change the document. The const lookups search
// with childElement instead and leave the tree alone.
QDomElement TXMLCodeFormatType::profilesElement()
{
    QDomElement root = m_document.documentElement();
    QDomElement list = childElement(root, kProfiles);
    if (list.isNull()) {
        list = m_document.createElement(kProfiles);
        root.appendChild(list);
    }
    return list;
}

int TXMLCodeFormatType::count() const
{
    // A document without a profile list counts as 0, because searching a null element finds
    // nothing.
    int n = 0;
    const QDomElement list = childElement(m_document.documentElement(), kProfiles);
    for (QDomElement e = list.firstChildElement(kProfile); !e.isNull();
         e = e.nextSiblingElement(kProfile))
        ++n;
    return n;
}

// Walks the siblings from the start on each call. A negative index, or one at or beyond count(),
// gives a null view, which insertProfile and removeProfile rely on.
TXMLCodeFormatProfileType TXMLCodeFormatType::profile(int index) const
{
    const QDomElement list = childElement(m_document.documentElement(), kProfiles);
    int n = 0;
    for (QDomElement e = list.firstChildElement(kProfile); !e.isNull();
         e = e.nextSiblingElement(kProfile), ++n) {
        if (n == index)
            return TXMLCodeFormatProfileType(e);
    }
    return {};
}

int TXMLCodeFormatType::indexOf(const QString &name) const
{
    const int n = count();
    // With duplicate names the first profile wins. Nothing in this class prevents duplicates, so
    // callers that need unique names must check beforehand.
    for (int i = 0; i < n; ++i) {
        if (profile(i).profileName() == name)
            return i;
    }
    return -1;
}

TXMLCodeFormatProfileType TXMLCodeFormatType::addProfile(const QString &name)
{
    // No profile has the index count(), so the insertion falls back to appending.
    return insertProfile(count(), name);
}

TXMLCodeFormatProfileType TXMLCodeFormatType::insertProfile(int index, const QString &name)
{
    QDomElement list = profilesElement();
    QDomElement e = m_document.createElement(kProfile);
    // In a list of A and B, index 1 gives A, new, B, while an index without a profile appends. The
    // new profile holds only its name until writeOptions adds the option elements.
    const TXMLCodeFormatProfileType before = profile(index);
    if (before.isNull())
        list.appendChild(e);
    else
        list.insertBefore(e, before.element());
    TXMLCodeFormatProfileType view(e);
    view.setProfileName(name);
    return view;
}

void TXMLCodeFormatType::removeProfile(int index)
{
    const TXMLCodeFormatProfileType p = profile(index);
    // An index without a profile does nothing. The last profile name stays as it is, even when it
    // names the removed profile.
    if (!p.isNull())
        p.element().parentNode().removeChild(p.element());
}

QByteArray TXMLCodeFormatType::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(QStringLiteral("1.0"));
    writeElement(w, m_document.documentElement());
    w.writeEndDocument();
    // Text files the program writes use CR LF line breaks.
    out.replace("\r\n", "\n");
    out.replace("\n", "\r\n");
    return out;
}

TXMLCodeFormatType NewProfiles()
{
    QDomDocument doc;
    doc.appendChild(doc.createElement(kRoot));
    // QDomDocument copies share one tree, so elements added through `doc` below also appear in the
    // returned view.
    TXMLCodeFormatType view(doc);
    view.setLastProfileName(QString());
    QDomElement root = doc.documentElement();
    root.appendChild(doc.createElement(kProfiles));
    return view;
}

TXMLCodeFormatType LoadProfilesFromData(const QByteArray &data, QString *error)
{
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(data, &message, &line, &column)) {
        if (error)
            *error = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
        return {};
    }
    // Well-formed XML of another kind is refused here. The profile list and the names are not
    // checked, so a bare root element loads as a document with no profiles.
    if (doc.documentElement().tagName() != kRoot) {
        if (error)
            *error = QStringLiteral("the root element is not \"%1\"").arg(kRoot);
        return {};
    }
    return TXMLCodeFormatType(doc);
}

TXMLCodeFormatType LoadProfiles(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return LoadProfilesFromData(file.readAll(), error);
}

TXMLCodeFormatProfileType AddDefaultProfile(TXMLCodeFormatType &document)
{
    TXMLCodeFormatProfileType p = document.addProfile(QStringLiteral("Default"));
    // The name must already be set, because ResetProfile chooses the layout by it.
    ResetProfile(p);
    return p;
}

void ResetProfile(TXMLCodeFormatProfileType &profile)
{
    // A profile named after the built-in "PSR-12" starts from that layout.
    profile.writeOptions(profile.profileName() == QLatin1String(kPsr12ProfileName)
                             ? psr12CodeFormatOptions()
                             : TCodeFormatOptions());
}

bool LoadOptions(TCodeFormatOptions *options, const TXMLCodeFormatType &document,
                 const QString &name)
{
    if (document.isNull())
        return false;
    // An empty name stands for the last used profile, which may itself be the built-in one.
    const QString wanted = name.isEmpty() ? document.lastProfileName() : name;
    const int index = document.indexOf(wanted);
    if (index < 0 && wanted == QLatin1String(kPsr12ProfileName)) {
        // The built-in profile, unless the user keeps one of that name.
        *options = psr12CodeFormatOptions();
        return true;
    }
    if (index < 0)
        return false;
    *options = TCodeFormatOptions();
    // readOptions leaves its argument alone on failure, so the defaults assigned just before are
    // what the caller gets along with false.
    return document.profile(index).readOptions(options);
}

TXMLCodeFormatType LoadOrCreateProfiles(const QString &fileName, QString *warning,
                                        bool *saveAllowed)
{
    // Set before any return, so only a damaged file that could not be moved turns it false.
    if (saveAllowed)
        *saveAllowed = true;
    if (QFileInfo::exists(fileName)) {
        QString error;
        TXMLCodeFormatType loaded = LoadProfiles(fileName, &error);
        if (!loaded.isNull())
            return loaded;
        // An empty result means the file is still in its place, and a later save would overwrite
        // it.
        const QString aside = setAsideDamagedFile(fileName);
        if (aside.isEmpty() && saveAllowed)
            *saveAllowed = false;
        qCWarning(lcBeautifier) << "profiles file unreadable:" << error << "kept as" << aside;
        if (warning)
            *warning = QStringLiteral("%1: %2").arg(fileName, error);
    }
    TXMLCodeFormatType created = NewProfiles();
    AddDefaultProfile(created);
    // Names the new profile as last used, so that LoadOptions finds it when called without a name.
    created.setLastProfileName(QStringLiteral("Default"));
    return created;
}

bool SaveProfiles(const TXMLCodeFormatType &document, const QString &fileName, QString *error)
{
    return writeFileAtomically(fileName, document.toXml(), error);
}

} // namespace tessellon

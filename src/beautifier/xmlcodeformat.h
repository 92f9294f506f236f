#pragma once

#include "beautifier/codeformatoptions.h"

#include <QDomDocument>
#include <QString>

namespace tessellon {

// Typed views over the beautifier profiles file ("phpCodeBeautifer.xml"):
//   codeFormat / lastProfileName, codeFormatProfiles / codeFormatProfile*
// Each profile holds profileName and one element per option, in a fixed order. The views are
// cheap handles on the DOM: copies refer to the same elements.

class TXMLCodeFormatProfileType
{
public:
    TXMLCodeFormatProfileType() = default;
    explicit TXMLCodeFormatProfileType(QDomElement element) : m_element(element) {}

    bool isNull() const { return m_element.isNull(); }
    QDomElement element() const { return m_element; }

    QString profileName() const;
    void setProfileName(const QString &name);

    // Reads every option; false (and `options` untouched) when an element is missing or
    // malformed.
    bool readOptions(TCodeFormatOptions *options) const;
    // Writes every option, creating missing elements in the file's order.
    void writeOptions(const TCodeFormatOptions &options);

private:
    QDomElement m_element;
};

class TXMLCodeFormatType
{
public:
    TXMLCodeFormatType() = default;
    explicit TXMLCodeFormatType(QDomDocument document);

    bool isNull() const { return m_document.isNull(); }
    QDomDocument document() const { return m_document; }

    QString lastProfileName() const;
    void setLastProfileName(const QString &name);

    int count() const;
    TXMLCodeFormatProfileType profile(int index) const;
    int indexOf(const QString &name) const; // exact comparison, -1 when absent
    TXMLCodeFormatProfileType addProfile(const QString &name);
    TXMLCodeFormatProfileType insertProfile(int index, const QString &name);
    void removeProfile(int index);

    // The file text: written with a fixed element order and CR LF line breaks.
    QByteArray toXml() const;

private:
    QDomElement profilesElement();

    QDomDocument m_document;
};

// A new document (XML version "1.0") with the root "codeFormat".
TXMLCodeFormatType NewProfiles();

// Parses a profiles file. Returns a null view and fills `error` when the file cannot be read
// or is not a profiles file.
TXMLCodeFormatType LoadProfiles(const QString &fileName, QString *error = nullptr);
TXMLCodeFormatType LoadProfilesFromData(const QByteArray &data, QString *error = nullptr);

// Appends a profile named "Default" with the default options.
TXMLCodeFormatProfileType AddDefaultProfile(TXMLCodeFormatType &document);

// Sets every option element of the profile to the defaults.
void ResetProfile(TXMLCodeFormatProfileType &profile);

// Copies the profile named `name` (empty: the document's lastProfileName) into `options`.
// The options are reset to the defaults first; a missing profile leaves them unchanged and
// returns false; a profile with a missing or malformed element gives the defaults and false.
bool LoadOptions(TCodeFormatOptions *options, const TXMLCodeFormatType &document,
                 const QString &name = QString());

// The start-up behaviour: load the file when it exists; a file that fails to load is set aside
// (never overwritten later) and, like a missing file, replaced by a new set holding one
// "Default" profile. `saveAllowed` turns false when a damaged file could not be moved away:
// writing the defaults over it would lose the user's profiles.
TXMLCodeFormatType LoadOrCreateProfiles(const QString &fileName, QString *warning = nullptr,
                                        bool *saveAllowed = nullptr);

// Writes the document atomically.
bool SaveProfiles(const TXMLCodeFormatType &document, const QString &fileName,
                  QString *error = nullptr);

} // namespace tessellon

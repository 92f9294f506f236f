#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace tessellon {

// Which ends of a line "Trim file on save" removes characters 0..32 from.
enum class TrimMode : quint8 { None, Both, Left, Right };

struct SaveTextOptions {
    bool updateTimestamp = false;
    TrimMode trim = TrimMode::None;
    QDateTime now; // the moment written into timestamp markers; invalid means "now"
};

// Refreshes the timestamp markers of one line:
//   "<!-- Tessellon :: Timestamp -->...<!-- /Timestamp -->" (block) and
//   "<!-- Tessellon :: Timestamp [...] -->" (tag)
// each keep their own form and get `stamp` as their content.
QString refreshTimestamps(const QString &line, const QString &stamp);

QString trimLine(QStringView line, TrimMode mode);

// The user's short date and time text used inside timestamp markers.
QString timestampText(const QDateTime &when);

// Runs the save-time rewrites over a '\n'-joined text. `changed` tells whether anything
// differs, so the editor only gets its text back when needed.
QString prepareTextForSave(const QString &text, const SaveTextOptions &options,
                           bool *changed = nullptr);

} // namespace tessellon

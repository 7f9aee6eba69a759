#pragma once

// The byte sequences a customer display understands: the line text brought to the display's letters,
// fitted to its width and coded to one byte per character, and the update and init sequences of
// each command set.

#include "display/displaysettings.h"
#include "display/poleframe.h"

#include <QByteArray>
#include <QString>

namespace kassa {

// The Kazakh letters, typographic characters and "₸" brought to what the character set can show;
// Russian letters transliterated for "latin"; capitals when `upper`.
[[nodiscard]] QString normaliseDisplayText(const QString &text, const QString &charset, bool upper);
// Cut or padded with spaces to exactly width code points.
[[nodiscard]] QString fitDisplayText(const QString &text, int width);
// One byte per code point; anything the character set lacks becomes "?".
[[nodiscard]] QByteArray encodeDisplayText(const QString &text, const QString &charset);
// A line ready for the wire: normalised, fitted, encoded; exactly width bytes.
[[nodiscard]] QByteArray displayLineBytes(const QString &text, const DisplaySettings &settings);

// At most eight digits: the absolute amount, whole or with two decimals; "99999999" beyond.
[[nodiscard]] QString ledAmountText(double amount);
// The byte after ESC s; "0" for an unknown lamp.
[[nodiscard]] char ledLampCode(const QString &lamp);

// Sent once before the first frame (and after a failed write); empty for command sets without one.
[[nodiscard]] QByteArray displayInitSequence(const QString &protocol);
[[nodiscard]] QByteArray displayUpdateSequence(const DisplaySettings &settings, const DisplayFrame &frame);

// Trimmed; "ком 3", "kom3", "Com 12" and the like become "COM3", "COM12".
[[nodiscard]] QString normaliseDisplayPort(const QString &port);

} // namespace kassa

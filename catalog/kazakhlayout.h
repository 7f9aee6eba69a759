#pragma once

// A USB scanner types its code as key strokes of a US keyboard. With the Kazakh layout active (the
// standard one of Windows and Linux) the digit row types letters and punctuation instead:
// 1 " 2 ә 3 і 4 ң 5 ғ 6 , 7 . 8 ү 9 ұ 0 қ, so "4870001234567" arrives as "ңү.қққ\"әіңғ,.".

#include <QString>
#include <optional>

namespace kassa {

// The digits the keys of a code typed under the Kazakh layout stand for; nothing when the text is
// empty or holds anything but digits and those characters. The capital letters (Caps Lock on) count as
// their small ones. Meant for the text of a code that found nothing as typed: a name never looks so.
[[nodiscard]] std::optional<QString> digitsFromKazakhLayout(QStringView text);

} // namespace kassa

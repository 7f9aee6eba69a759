#include "catalog/kazakhlayout.h"

namespace kassa {

std::optional<QString> digitsFromKazakhLayout(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        char16_t digit = 0;
        switch (c.unicode()) {
        case u'"':
            digit = u'1';
            break;
        case u'ә':
        case u'Ә':
            digit = u'2';
            break;
        case u'і':
        case u'І':
            digit = u'3';
            break;
        case u'ң':
        case u'Ң':
            digit = u'4';
            break;
        case u'ғ':
        case u'Ғ':
            digit = u'5';
            break;
        case u',':
            digit = u'6';
            break;
        case u'.':
            digit = u'7';
            break;
        case u'ү':
        case u'Ү':
            digit = u'8';
            break;
        case u'ұ':
        case u'Ұ':
            digit = u'9';
            break;
        case u'қ':
        case u'Қ':
            digit = u'0';
            break;
        default:
            if (c >= u'0' && c <= u'9') // the numeric keypad types digits under any layout
                digit = c.unicode();
            else
                return std::nullopt;
        }
        digits.append(QChar(digit));
    }
    return digits;
}

} // namespace kassa

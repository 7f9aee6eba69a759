/*
 * Turns a text key and a language code into display text. A key is looked up in a hash that gives
 * its position in the dictionary, the Kazakh or Russian text is taken from that entry, and the
 * parameters are then put into its placeholders. The Translator functions take the language with
 * each call and remember none; Language holds the current code, hands it to them and signals when
 * it changes.
 */
#include "core/i18n/translator.h"

#include "core/i18n/dictionary.h"

#include <QHash>
#include <QLocale>
#include <array>
#include <charconv>

namespace kassa {

namespace {

// Maps each key to its position in the dictionary. The hash is built on the first call and reused
// afterwards; if a key occurs twice, the later entry wins, because insert replaces the earlier
// position.
const QHash<QString, int> &index()
{
    static const QHash<QString, int> map = [] {
        QHash<QString, int> m;
        const auto &entries = i18n::dictionaryEntries();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i)
            m.insert(QString::fromLatin1(entries[static_cast<std::size_t>(i)].key), i);
        return m;
    }();
    return map;
}

QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Plain shortest decimal form: 5 gives "5", 2.5 gives "2.5".
        char buffer[64];
        // to_chars writes no terminating zero, so the length has to come from result.ptr.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.toDouble());
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    return value.toString();
}

bool isRussian(const QString &lang)
{
    return lang == QLatin1String("ru");
}

} // namespace

QString Translator::t(const QString &lang, const QString &key, const TextParams &params)
{
    const auto it = index().constFind(key);
    // An unknown key serves as the text itself, so placeholders inside it are filled too.
    if (it == index().constEnd())
        return fill(key, params);
    const auto &entry = i18n::dictionaryEntries()[static_cast<std::size_t>(*it)];
    return fill(QString::fromUtf8(isRussian(lang) ? entry.ru : entry.kk), params);
}

QString Translator::fill(QString text, const TextParams &params)
{
    // Parameters are applied one after another to the same text, so a value that contains a later
    // parameter's placeholder has it replaced as well. Every occurrence of a name is filled, and a
    // placeholder without a parameter stays as it is.
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), valueText(value));
    return text;
}

bool Translator::hasKey(const QString &key)
{
    return index().contains(key);
}

QStringList Translator::keys()
{
    QStringList list;
    for (const auto &entry : i18n::dictionaryEntries())
        list.append(QString::fromLatin1(entry.key));
    return list;
}

QString Translator::monthName(const QString &lang, int month0)
{
    static const std::array<const char *, 12> kk { "Қаңтар", "Ақпан", "Наурыз", "Сәуір", "Мамыр", "Маусым", "Шілде",
        "Тамыз", "Қыркүйек", "Қазан", "Қараша", "Желтоқсан" };
    static const std::array<const char *, 12> ru { "Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль",
        "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь" };
    // The index must be checked before the cast: a negative month would become a huge std::size_t.
    // Outside the range the result is an empty string.
    if (month0 < 0 || month0 > 11)
        return {};
    return QString::fromUtf8((isRussian(lang) ? ru : kk)[static_cast<std::size_t>(month0)]);
}

QString Translator::weekdayShort(const QString &lang, int day0)
{
    static const std::array<const char *, 7> kk { "Дс", "Сс", "Ср", "Бс", "Жм", "Сн", "Жс" };
    static const std::array<const char *, 7> ru { "Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс" };
    if (day0 < 0 || day0 > 6)
        return {};
    return QString::fromUtf8((isRussian(lang) ? ru : kk)[static_cast<std::size_t>(day0)]);
}

QString Translator::localeName(const QString &lang)
{
    return lang == QLatin1String("kk") ? QStringLiteral("kk-KZ") : QStringLiteral("ru-RU");
}

QString Translator::clockText(const QString &lang, const QTime &time)
{
    return QLocale(localeName(lang)).toString(time, QStringLiteral("HH:mm"));
}

Language::Language(QObject *parent)
    : QObject(parent)
{
}

void Language::setCurrent(const QString &lang)
{
    if (lang == m_lang)
        return;
    // The new code is stored before the signal goes out, so a binding that reads lang or locale in
    // response gets the new value.
    m_lang = lang;
    Q_EMIT langChanged();
}

QString Language::t(const QString &key, const QVariantMap &params) const
{
    // QVariantMap iterates in key order, so parameters from this overload are filled in sorted by
    // name, not in the order the caller wrote them.
    TextParams ordered;
    for (auto it = params.begin(); it != params.end(); ++it)
        ordered.append({ it.key(), it.value() });
    return Translator::t(m_lang, key, ordered);
}

} // namespace kassa

#pragma once

// Text lookup in the two compiled-in dictionaries ("kk", the default and fallback, and "ru"), with
// named {placeholders}, month and weekday names and the clock's locale.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

namespace kassa {

using TextParams = QList<QPair<QString, QVariant>>;

class Translator {
public:
    // Unknown languages read the Kazakh dictionary; unknown keys give the key itself.
    [[nodiscard]] static QString t(const QString &lang, const QString &key, const TextParams &params = {});
    [[nodiscard]] static QString fill(QString text, const TextParams &params);
    [[nodiscard]] static bool hasKey(const QString &key);
    [[nodiscard]] static QStringList keys();
    // month0 in 0..11, January first.
    [[nodiscard]] static QString monthName(const QString &lang, int month0);
    // day0 in 0..6, Monday first.
    [[nodiscard]] static QString weekdayShort(const QString &lang, int day0);
    // "kk-KZ" for Kazakh, "ru-RU" for everything else.
    [[nodiscard]] static QString localeName(const QString &lang);
    // Hours and minutes, 24-hour, in the locale of the language.
    [[nodiscard]] static QString clockText(const QString &lang, const QTime &time);
};

// The current language as the screens see it. Bindings that read `lang` redraw when it changes.
class Language : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lang READ lang NOTIFY langChanged)
    Q_PROPERTY(QString locale READ locale NOTIFY langChanged)
public:
    explicit Language(QObject *parent = nullptr);

    [[nodiscard]] QString lang() const { return m_lang; }
    [[nodiscard]] QString locale() const { return Translator::localeName(m_lang); }
    void setCurrent(const QString &lang);

    Q_INVOKABLE [[nodiscard]] QString t(const QString &key, const QVariantMap &params = {}) const;
    Q_INVOKABLE [[nodiscard]] QString monthName(int month0) const { return Translator::monthName(m_lang, month0); }
    Q_INVOKABLE [[nodiscard]] QString weekdayShort(int day0) const { return Translator::weekdayShort(m_lang, day0); }
    Q_INVOKABLE [[nodiscard]] QString clockText(const QTime &time) const { return Translator::clockText(m_lang, time); }

Q_SIGNALS:
    void langChanged();

private:
    QString m_lang = QStringLiteral("kk");
};

} // namespace kassa

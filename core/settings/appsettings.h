#pragma once

// The till's local settings (kv "settings"). Stored records are laid over the defaults one top-level
// field at a time, so a stored printer or display record replaces the default one wholly.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace kassa {

struct AppSettings {
    QString lang = QStringLiteral("kk");
    QString theme = QStringLiteral("light");
    bool touch = true;
    QJsonObject printer { { QStringLiteral("kind"), QStringLiteral("none") } };
    int paperWidth = 80;
    bool autoPrint = true;
    bool printSessionReport = true;
    QJsonObject vfd = defaultVfd();
    bool fastMode = false;
    // The window fills the screen from the start: a computer that is only a till.
    bool fullScreen = false;
    // The search forgives the keyboard layout, Latin letters and a typo (a catalog can make it noisy).
    bool forgivingSearch = true;
    // Fields of a stored record that this build does not know, kept so a save never drops them.
    QJsonObject extra;

    [[nodiscard]] static QJsonObject defaultVfd();
    [[nodiscard]] static AppSettings fromStored(const QJsonObject &stored);
    [[nodiscard]] QJsonObject toJson() const;
    // A printer is configured (kind other than "none").
    [[nodiscard]] bool hasPrinter() const
    {
        return printer.value(QLatin1String("kind")).toString() != QLatin1String("none");
    }
    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

// The link of this till to a shop (kv "device"); serverUrl is "demo://kelbora" in demo mode.
struct DeviceLink {
    QString serverUrl;
    QString deviceToken;

    [[nodiscard]] static DeviceLink fromJson(const QJsonObject &json);
    // The stored link when it has the shape of one (an object whose serverUrl is an http(s) address or
    // the demo address, and whose deviceToken, when present, is a text); none otherwise, logged, so a
    // damaged record leads to the setup screen instead of requests to nowhere.
    [[nodiscard]] static std::optional<DeviceLink> fromStored(const QJsonValue &stored);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] bool isDemo() const;
    friend bool operator==(const DeviceLink &, const DeviceLink &) = default;
};

inline constexpr auto kDemoServerUrl = "demo://kelbora";

} // namespace kassa

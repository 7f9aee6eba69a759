#pragma once

// The customer display's settings (field `vfd` of the till's settings) and the choices the settings
// screen offers for them.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <algorithm>

namespace kassa {

struct DisplaySettings {
    static constexpr int kDefaultWidth = 20;
    // The widest display the protocols drive; every frame is padded to the width.
    static constexpr int kMaxWidth = 40;

    bool enabled = false;
    QString port;
    quint32 baud = 9600;
    QString protocol = QStringLiteral("epson");
    QString charset = QStringLiteral("cp866");
    int width = kDefaultWidth; // 0 means the default; 1..kMaxWidth
    bool upper = false;
    // "pole": a pole display on a serial port; "screen": a second monitor showing the same frame in a
    // window of its own (nothing goes to a port then).
    QString kind = QStringLiteral("pole");
    QString screen; // the monitor's name as the system gives it

    // A field of the wrong type, or a missing one, takes its default. A width beyond kMaxWidth is held
    // to it; a negative one or a fraction means the default.
    [[nodiscard]] static DisplaySettings fromJson(const QJsonObject &vfd);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] int lineWidth() const { return width > 0 ? std::min(width, kMaxWidth) : kDefaultWidth; }
    [[nodiscard]] bool isLed() const { return protocol == QLatin1String("led"); }
    [[nodiscard]] bool isScreen() const { return kind == QLatin1String("screen"); }
    bool operator==(const DisplaySettings &) const = default;
};

struct DisplayChoice {
    QString value;
    QString label;
};

// In the order the settings screen offers them.
[[nodiscard]] const QList<DisplayChoice> &displayProtocols();
[[nodiscard]] const QList<DisplayChoice> &displayCharsets();
[[nodiscard]] const QList<quint32> &displayBauds();
// The label of a protocol value; the value itself when unknown.
[[nodiscard]] QString displayProtocolLabel(const QString &protocol);

} // namespace kassa

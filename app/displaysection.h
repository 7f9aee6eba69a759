#pragma once

// The settings dialog's customer display section: an edited copy of the display settings, the port
// list with USB identity, a free port field, the test frame and the automatic detection that shows
// the sixteen command set and character set candidates one after another until the installer picks
// the one that reads right. The dialog only draws it.

#include "display/displaysettings.h"
#include "display/serialservice.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>

namespace kassa {

class Clock;
class DeviceCommands;

class DisplaySection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY editedChanged)
    Q_PROPERTY(QString port READ port NOTIFY editedChanged)
    // The free field: empty while the chosen port is a listed one.
    Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY editedChanged)
    Q_PROPERTY(int baud READ baud WRITE setBaud NOTIFY editedChanged)
    Q_PROPERTY(QString protocol READ protocol WRITE setProtocol NOTIFY editedChanged)
    Q_PROPERTY(QString charset READ charset WRITE setCharset NOTIFY editedChanged)
    Q_PROPERTY(bool upper READ upper WRITE setUpper NOTIFY editedChanged)
    Q_PROPERTY(bool isLed READ isLed NOTIFY editedChanged)
    // "pole" or "screen" (a second monitor), and the monitor's name.
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY editedChanged)
    Q_PROPERTY(QString screen READ screen WRITE setScreen NOTIFY editedChanged)
    // [{name, label}] in the order the system lists them.
    Q_PROPERTY(QVariantList ports READ ports NOTIFY portsChanged)
    Q_PROPERTY(bool portsLoaded READ portsLoaded NOTIFY portsChanged)
    Q_PROPERTY(QVariantList protocols READ protocols CONSTANT)
    Q_PROPERTY(QVariantList charsets READ charsets CONSTANT)
    Q_PROPERTY(QVariantList bauds READ bauds CONSTANT)
    Q_PROPERTY(bool canTest READ canTest NOTIFY stateChanged)
    Q_PROPERTY(bool detecting READ detecting NOTIFY stateChanged)
    // "3/16 · ESC/POS (Epson) · latin" while detecting.
    Q_PROPERTY(QString candidateLine READ candidateLine NOTIFY stateChanged)

public:
    static constexpr qint64 kCandidateMs = 3000;
    static constexpr auto kTestLine1 = "Kelbora";
    static constexpr auto kTestLine2 = "Привет! АБВ абв 123";

    explicit DisplaySection(QObject *parent = nullptr);
    ~DisplaySection() override;

    // A fresh copy of the stored `vfd` record; stops a detection still running.
    void begin(const QJsonObject &vfd, DeviceCommands *devices, Clock *clock);
    // The stored record with the edits laid over it (fields this section does not edit are kept).
    [[nodiscard]] QJsonObject vfd() const;
    [[nodiscard]] const DisplaySettings &edited() const { return m_edited; }

    [[nodiscard]] bool enabled() const { return m_edited.enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] QString port() const { return m_edited.port; }
    [[nodiscard]] QString portText() const;
    void setPortText(const QString &text);
    [[nodiscard]] int baud() const { return static_cast<int>(m_edited.baud); }
    void setBaud(int baud);
    [[nodiscard]] QString protocol() const { return m_edited.protocol; }
    void setProtocol(const QString &protocol);
    [[nodiscard]] QString charset() const { return m_edited.charset; }
    void setCharset(const QString &charset);
    [[nodiscard]] bool upper() const { return m_edited.upper; }
    void setUpper(bool upper);
    [[nodiscard]] bool isLed() const { return m_edited.isLed(); }
    [[nodiscard]] QString kind() const { return m_edited.kind; }
    // Stops a detection: a monitor needs none.
    void setKind(const QString &kind);
    [[nodiscard]] QString screen() const { return m_edited.screen; }
    void setScreen(const QString &screen);
    [[nodiscard]] QVariantList ports() const;
    [[nodiscard]] bool portsLoaded() const { return m_portsLoaded; }
    [[nodiscard]] QVariantList protocols() const;
    [[nodiscard]] QVariantList charsets() const;
    [[nodiscard]] QVariantList bauds() const;
    [[nodiscard]] bool canTest() const;
    [[nodiscard]] bool detecting() const { return m_candidate > 0; }
    [[nodiscard]] QString candidateLine() const;

    Q_INVOKABLE void refreshPorts();
    Q_INVOKABLE void choosePort(const QString &name);
    // Leaving the free field: "ком 3" becomes "COM3".
    Q_INVOKABLE void commitPortText();
    Q_INVOKABLE void test();
    Q_INVOKABLE void detect();
    // "Этот": the shown candidate's command set and character set become the edited ones.
    Q_INVOKABLE void takeCandidate();
    Q_INVOKABLE void stopDetecting();

Q_SIGNALS:
    void editedChanged();
    void portsChanged();
    void stateChanged();
    // key: a dictionary key with its parameters.
    void toast(const QString &kind, const QString &key, const QVariantMap &params);

private:
    struct Candidate {
        QString protocol;
        QString charset;
    };
    [[nodiscard]] static QList<Candidate> candidates();
    void setBusy(bool busy);
    void failed(const QString &message);

    QJsonObject m_stored;
    DisplaySettings m_edited;
    DeviceCommands *m_devices = nullptr;
    Clock *m_clock = nullptr;
    QList<PortInfo> m_ports;
    bool m_portsLoaded = false;
    int m_portsGeneration = 0;
    bool m_busy = false;
    int m_candidate = 0; // 1-based while detecting
    int m_detectGeneration = 0;
};

} // namespace kassa

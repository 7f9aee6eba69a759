#pragma once

// A receipt printer on a TCP port: every connection is one job, read until the sender closes, then
// decoded back into what the printer would have printed and, when an output folder is set, saved as
// job-NNNN.png.

#include "tools/virtualprinter/escposdecoder.h"

#include <QDir>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace kassa {

class VirtualPrinter : public QObject {
    Q_OBJECT
public:
    explicit VirtualPrinter(QObject *parent = nullptr);

    // Port 0 picks a free port; see port().
    bool listen(const QHostAddress &address, quint16 port);
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString errorString() const { return m_server.errorString(); }
    void setOutputDir(const QString &dir) { m_outputDir = dir; }

Q_SIGNALS:
    // pngPath is empty without an output folder or when the job drew nothing.
    void jobPrinted(int number, const kassa::PrintedJob &job, const QByteArray &stream, const QString &pngPath);

private:
    void accept();

    QTcpServer m_server;
    QString m_outputDir;
    int m_jobs = 0;
};

// One line for the console: "job 3: 576 × 1204 dots in 5 bands, 1 cut, 0 drawer pulses".
[[nodiscard]] QString describeJob(int number, const PrintedJob &job);

} // namespace kassa

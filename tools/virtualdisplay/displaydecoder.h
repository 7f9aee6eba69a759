#pragma once

// Reads what a till sends to a customer display, in any of the six command sets it speaks (ESC/POS,
// CD5220, AEDEX, DSP-800, plain text, LED digits), and keeps what the display would show: two lines
// of text, and for a numeric display its amount and lit lamp.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kassa {

class DisplayDecoder {
public:
    explicit DisplayDecoder(int width = 20, QString charset = QStringLiteral("cp866"));

    // Bytes as they arrive; a command cut between two reads waits for its end.
    void feed(const QByteArray &bytes);

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] QString line(int row) const { return m_lines[row]; }
    [[nodiscard]] QString ledAmount() const { return m_ledAmount; }
    // "off", "price", "total", "collect" or "change".
    [[nodiscard]] QString lamp() const { return m_lamp; }
    // The command set of the last update: "epson", "cd5220", "aedex", "dsp800", "plain" or "led".
    [[nodiscard]] QString protocol() const { return m_protocol; }
    [[nodiscard]] int initCount() const { return m_inits; }
    // The display as text: the two lines in a frame, or the LED amount and its lamp.
    [[nodiscard]] QString render() const;

private:
    enum class Capture { None, Line, Amount };
    // How many bytes the command at pos takes; 0 when it is not complete yet.
    qsizetype step(const QByteArray &buf, qsizetype pos);
    void clear();
    void put(QChar c);
    [[nodiscard]] QChar decode(unsigned char byte) const;

    int m_width;
    QString m_charset;
    QString m_lines[2];
    int m_row = 0;
    int m_col = 0;
    Capture m_capture = Capture::None;
    bool m_ledMode = false;
    QString m_ledAmount = QStringLiteral("0");
    QString m_amountText;
    QString m_lamp = QStringLiteral("off");
    QString m_protocol = QStringLiteral("plain");
    int m_inits = 0;
    QByteArray m_pending;
};

} // namespace kassa

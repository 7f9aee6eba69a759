#pragma once

// The banner of the last sale under an empty cart: its number, total and, where cash was handed
// over, the change. It goes when the next line is added.

#include <QObject>
#include <QString>

namespace kassa {

class LastSale : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(int receiptNo READ receiptNo NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString changeText READ changeText NOTIFY changed)
    // Change exists only where cash was handed over.
    Q_PROPERTY(bool hadCash READ hadCash NOTIFY changed)

public:
    using QObject::QObject;

    void show(int receiptNo, double total, double change, bool hadCash);
    void hide();

    [[nodiscard]] bool visible() const { return m_visible; }
    [[nodiscard]] int receiptNo() const { return m_receiptNo; }
    [[nodiscard]] double total() const { return m_total; }
    [[nodiscard]] double change() const { return m_change; }
    [[nodiscard]] bool hadCash() const { return m_hadCash; }
    [[nodiscard]] QString totalText() const;
    [[nodiscard]] QString changeText() const;

Q_SIGNALS:
    void changed();

private:
    bool m_visible = false;
    int m_receiptNo = 0;
    double m_total = 0;
    double m_change = 0;
    bool m_hadCash = false;
};

} // namespace kassa

#pragma once

// Where a document goes: nowhere, a raw TCP printer, a CUPS queue or a device file. Stored in the
// settings as JSON whose `kind` selects the variant; members a variant does not use are ignored.

#include <QJsonValue>
#include <QString>
#include <variant>

namespace kassa {

struct PrinterTarget {
    enum class Kind { None, Network, System, Path };
    Kind kind = Kind::None;
    QString host; // network
    quint16 port = 9100; // network
    QString name; // system: the queue's description or its name
    QString path; // path

    // The target, or the decoder's message ("target.port: 70000 is outside 0–65535", …).
    [[nodiscard]] static std::variant<PrinterTarget, QString> decode(const QJsonValue &json);
};

} // namespace kassa

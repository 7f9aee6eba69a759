/*
 * Turns two stored records, the till's settings and its link to a shop, into structs and back into
 * JSON. Settings are read field by field, so one bad value costs only that field, while the link
 * is accepted or refused as a whole. Settings fields the till does not know travel through extra
 * and come out again on the next save.
 */
#include "core/settings/appsettings.h"

#include "core/log/log.h"

#include <QUrl>

namespace kassa {

// Supplies vfd until a stored record brings an object under that key; even an empty object
// replaces all of these values.
QJsonObject AppSettings::defaultVfd()
{
    return { { QStringLiteral("enabled"), false }, { QStringLiteral("port"), QString() },
        { QStringLiteral("baud"), 9600 }, { QStringLiteral("protocol"), QStringLiteral("epson") },
        { QStringLiteral("charset"), QStringLiteral("cp866") }, { QStringLiteral("width"), 20 },
        { QStringLiteral("upper"), false } };
}

AppSettings AppSettings::fromStored(const QJsonObject &stored)
{
    AppSettings s;
    // A field of the wrong type is treated as absent: the default stays.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue &v = it.value();
        // A known key with a wrong type fails its own branch and reaches the last one, whose name
        // list keeps it out of extra: a touch stored as "yes" leaves touch true, and the next save
        // writes true. A new setting needs a branch here, its name in that list and a line in
        // toJson.
        if (key == QLatin1String("lang") && v.isString())
            s.lang = v.toString();
        else if (key == QLatin1String("theme") && v.isString())
            s.theme = v.toString();
        else if (key == QLatin1String("touch") && v.isBool())
            s.touch = v.toBool();
        else if (key == QLatin1String("printer") && v.isObject())
            s.printer = v.toObject();
        else if (key == QLatin1String("paperWidth") && v.isDouble())
            s.paperWidth = v.toInt();
        else if (key == QLatin1String("autoPrint") && v.isBool())
            s.autoPrint = v.toBool();
        else if (key == QLatin1String("printSessionReport") && v.isBool())
            s.printSessionReport = v.toBool();
        else if (key == QLatin1String("vfd") && v.isObject())
            s.vfd = v.toObject();
        else if (key == QLatin1String("fastMode") && v.isBool())
            s.fastMode = v.toBool();
        else if (key == QLatin1String("fullScreen") && v.isBool())
            s.fullScreen = v.toBool();
        else if (key == QLatin1String("forgivingSearch") && v.isBool())
            s.forgivingSearch = v.toBool();
        else if (!QStringList { QStringLiteral("lang"), QStringLiteral("theme"), QStringLiteral("touch"),
                     QStringLiteral("printer"), QStringLiteral("paperWidth"), QStringLiteral("autoPrint"),
                     QStringLiteral("printSessionReport"), QStringLiteral("vfd"), QStringLiteral("fastMode"),
                     QStringLiteral("fullScreen"), QStringLiteral("forgivingSearch") }
                      .contains(key))
            s.extra.insert(key, v);
    }
    return s;
}

QJsonObject AppSettings::toJson() const
{
    // Unknown fields go in first, so a known field inserted afterwards wins if both have the same
    // name.
    QJsonObject json = extra;
    json.insert(QStringLiteral("lang"), lang);
    json.insert(QStringLiteral("theme"), theme);
    json.insert(QStringLiteral("touch"), touch);
    json.insert(QStringLiteral("printer"), printer);
    json.insert(QStringLiteral("paperWidth"), paperWidth);
    json.insert(QStringLiteral("autoPrint"), autoPrint);
    json.insert(QStringLiteral("printSessionReport"), printSessionReport);
    json.insert(QStringLiteral("vfd"), vfd);
    json.insert(QStringLiteral("fastMode"), fastMode);
    json.insert(QStringLiteral("fullScreen"), fullScreen);
    json.insert(QStringLiteral("forgivingSearch"), forgivingSearch);
    return json;
}

// Checks nothing: a missing or non-text field becomes an empty string, so fromStored tests the
// shape before calling this.
DeviceLink DeviceLink::fromJson(const QJsonObject &json)
{
    return { json.value(QStringLiteral("serverUrl")).toString(), json.value(QStringLiteral("deviceToken")).toString() };
}

std::optional<DeviceLink> DeviceLink::fromStored(const QJsonValue &stored)
{
    const QJsonObject json = stored.toObject();
    const QJsonValue url = json.value(QStringLiteral("serverUrl"));
    const QJsonValue token = json.value(QStringLiteral("deviceToken"));
    const QUrl address(url.toString(), QUrl::StrictMode);
    // The host is required as well as the scheme, so a web scheme with nothing after it is
    // refused. QUrl lowercases the scheme, so capitals pass too.
    const bool web = address.isValid() && !address.host().isEmpty()
        && (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"));
    const bool demo = url.toString() == QLatin1String(kDemoServerUrl);
    // An absent token is accepted and later reads as empty, but a JSON null is neither undefined
    // nor a string and refuses the whole link.
    if (!stored.isObject() || !url.isString() || !(web || demo) || !(token.isUndefined() || token.isString())) {
        // Only the shape goes to the log: the record may hold the device token.
        qCWarning(lcStore) << "the stored device link has the wrong shape and is treated as absent: serverUrl is"
                           << (url.isString() ? (url.toString().isEmpty() ? "empty" : "not an address") : "not a text")
                           << ", deviceToken is" << (token.isUndefined() || token.isString() ? "fine" : "not a text");
        return std::nullopt;
    }
    return fromJson(json);
}

QJsonObject DeviceLink::toJson() const
{
    QJsonObject json { { QStringLiteral("serverUrl"), serverUrl } };
    // An empty token is left out; fromJson reads the missing field back as empty, so the struct
    // survives the round trip.
    if (!deviceToken.isEmpty())
        json.insert(QStringLiteral("deviceToken"), deviceToken);
    return json;
}

bool DeviceLink::isDemo() const
{
    return serverUrl == QLatin1String(kDemoServerUrl);
}

} // namespace kassa

/*
 * Turns raw socket bytes into a request and builds the head of an answer, holding no state between
 * calls. A caller keeps the buffer and calls parseHttpRequest again from its start after each read
 * until it returns true.
 */
#include "tools/httpwire/httpwire.h"

#include <QList>
#include <QUrl>

namespace kassa {

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        // So 503 reads "Server Error" and 418 reads "Error".
        return status >= 500 ? "Server Error" : "Error";
    }
}

} // namespace

bool parseHttpRequest(const QByteArray &buffer, HttpRequest &request)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    // Splitting on the line feed leaves a carriage return on each line, which the trims below
    // remove.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path
        = QUrl::fromPercentEncoding(first.value(1)).isEmpty() ? QString() : QString::fromLatin1(first.value(1));
    // The caller may pass a request used before; a repeated header keeps its last value.
    request.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or non-numeric length counts as 0, so the request ends with its head.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n".
    if (buffer.size() - headEnd - 4 < length)
        return false;
    request.body = buffer.mid(headEnd + 4, length);
    return true;
}

QByteArray httpHead(int status, qsizetype declaredLength, const QByteArray &contentType)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\nConnection: close\r\n";
    if (declaredLength >= 0)
        head += "Content-Length: " + QByteArray::number(declaredLength) + "\r\n";
    head += "\r\n";
    return head;
}

} // namespace kassa

#pragma once

// For interface tests: every text the window holds, visible or not (a hidden item shows its text as soon
// as it is shown): each text-like property (texts, labels, hints, titles, placeholders, image sources)
// of every item in the visual tree, where the delegates of views and repeaters live.

#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>

namespace kassa {

inline void collectScreenTexts(QQuickItem *item, QStringList *texts)
{
    const QMetaObject *meta = item->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const int type = property.metaType().id();
        if (type != QMetaType::QString && type != QMetaType::QStringList && type != QMetaType::QUrl)
            continue;
        const QVariant value = property.read(item);
        const QString text
            = type == QMetaType::QStringList ? value.toStringList().join(QLatin1Char('\n')) : value.toString();
        if (!text.isEmpty())
            texts->append(text);
    }
    for (QQuickItem *child : item->childItems())
        collectScreenTexts(child, texts);
}

inline QStringList screenTexts(QQuickWindow *window)
{
    QStringList texts;
    collectScreenTexts(window->contentItem(), &texts);
    return texts;
}

// The canaries found anywhere in the window's texts.
inline QStringList canariesOnScreen(QQuickWindow *window, const QStringList &canaries)
{
    const QString all = screenTexts(window).join(QLatin1Char('\n'));
    QStringList found;
    for (const QString &canary : canaries)
        if (all.contains(canary))
            found.append(canary);
    return found;
}

} // namespace kassa

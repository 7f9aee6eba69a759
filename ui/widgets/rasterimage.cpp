#include "ui/widgets/rasterimage.h"

#include <QPainter>

namespace kassa {

RasterImage::RasterImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void RasterImage::setImage(const QImage &image)
{
    m_image = image;
    setImplicitSize(image.width(), image.height());
    update();
    Q_EMIT imageChanged();
}

void RasterImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace kassa

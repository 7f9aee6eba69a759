#pragma once

// Reads an ESC/POS byte stream the way a receipt printer would and gives back what it would have
// printed: the raster image, the cuts, feeds and drawer pulses. Commands it does not know are counted
// and skipped byte by byte, as a printer skips them.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace kassa {

struct RasterBand {
    int rowBytes = 0;
    int rows = 0;
};

struct DrawerPulse {
    int pin = 0;
    int onMs = 0;
    int offMs = 0;
};

struct PrintedJob {
    QImage image; // the bands stacked top to bottom, black on white; null without bands
    QList<RasterBand> bands;
    QList<DrawerPulse> pulses;
    int initialisations = 0;
    int cuts = 0;
    int feedLines = 0;
    int unknownBytes = 0;
    QString error; // a truncated command at the end of the stream
};

[[nodiscard]] PrintedJob decodeEscPos(const QByteArray &stream);

} // namespace kassa

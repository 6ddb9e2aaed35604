// The QR code of an address, so a tablet opens the web view by pointing its camera at the screen.
#pragma once

#include <QImage>
#include <QString>

namespace vostrell::web {

// Black modules on white with the standard four-module quiet zone, each module `moduleSize`
// pixels; a null image when the text cannot be encoded.
QImage QrCodeImage(const QString& text, int moduleSize = 4);

}  // namespace vostrell::web

/*
 * Encodes the text as a QR symbol with libqrencode and paints its dark modules as squares on a
 * white image.
 */
#include "web/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace vostrell::web {

QImage QrCodeImage(const QString& text, int moduleSize) {
  const QByteArray utf8 = text.toUtf8();
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M),
                                                  QRcode_free);
  if (!code || moduleSize < 1) return {};
  constexpr int kQuiet = 4;
  // A 21-module code becomes 21 + 8 = 29 modules, so 116 pixels a side at size 4.
  const int modules = code->width + 2 * kQuiet;
  QImage image(modules * moduleSize, modules * moduleSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) {
      // Only the lowest bit tells dark from light; the others hold libqrencode's own flags.
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      for (int dy = 0; dy < moduleSize; ++dy)
        for (int dx = 0; dx < moduleSize; ++dx)
          image.setPixel((x + kQuiet) * moduleSize + dx, (y + kQuiet) * moduleSize + dy, qRgb(0, 0, 0));
    }
  return image;
}

}  // namespace vostrell::web

// The window's icon, drawn in code: 128 x 128 pixels, 32-bit colour.
#pragma once

#include <QImage>

namespace vostrell::app {
QImage DrawWindowIcon();
}

// The About box picture, drawn rather than stored, so that it is sharp at every scale.
#pragma once

#include <QPixmap>

// The picture, 460 by 200 logical pixels, at the given device pixel ratio.
QPixmap AboutPicture(qreal devicePixelRatio);

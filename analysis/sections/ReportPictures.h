#pragma once
// The pictures the report's sections stamp or place on their charts, drawn by the
// program: the logos "VTLogoBlackOnWhiteRGB" and "VTLogo_Inverted" (300 x 90),
// the primary markers "Red_Primary", "Green_Primary" and "Blue_Primary"
// (14 x 14, centred on their point), and the rating icons (24 x 24). Each is
// drawn once and kept.

#include <QImage>
#include <QString>

namespace ReportPictures {

// A null image for a name that is not one of the pictures above.
QImage Picture(const QString& name);
// The rating icon for a whole point or a half point.
QImage RatingIcon(bool half);
// Writes "QuelloRWhole.jpg" and "QuelloRHalf.jpg" into the folder when they are
// not there; false when one cannot be written.
bool WriteRatingIcons(const QString& folder);

} // namespace ReportPictures

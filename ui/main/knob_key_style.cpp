/*
 * Builds the Qt style sheet for an unselected knob-key label, with the corner radius and font size
 * scaled.
 */
#include "ui/main/knob_key_style.h"

#include <algorithm>

QString knobKeyNormalStyle(double scale)
{
    // The values have floors of 2 px and 8 px. At a scale of 0.5, 4 × 0.5 = 2 gives a radius of 2,
    // and 12 × 0.5 = 6 is raised to 8.
    return QStringLiteral("QLabel {   background-color: rgba(20, 20, 20, 15);   border-radius: %1px;   "
                          "color: #272A2B;   font-family: 'Microsoft YaHei';   font-size: %2px; } "
                          "QLabel:hover {   background-color: rgba(20, 20, 20, 31);   color: #272A2B; } "
                          "QLabel:disabled {   background-color: rgba(20, 20, 20, 15);   color: #272A2B; }")
        .arg(std::max(2, int(4 * scale)))
        .arg(std::max(8, int(12 * scale)));
}

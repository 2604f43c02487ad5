#pragma once

#include <QString>

// The look of an unselected knob-key label on a knob picture drawn at `scale`
// times its 300-unit design side: corner radius and font size follow the scale.
QString knobKeyNormalStyle(double scale);

#pragma once

class QWidget;

namespace vst::ui {

// Qt shows no help tag on a disabled control: the pointer's events go past it to
// the controls beneath, and so does the help tag's request. This answers that
// request on the control's behalf, wherever beneath it it lands, while the control
// is disabled and shown; an enabled control shows its tag itself.
void showToolTipWhileDisabled(QWidget *control);

} // namespace vst::ui

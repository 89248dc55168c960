// Opening of the analysis windows (the audit report, the entry audit popup,
// the PDF options): the step that raises a window and keeps it above the
// others for its first 100 ms. Their buttons and labels are the kit's
// (app::filled_button, app::styled_label).
#pragma once

class QWidget;

namespace qf::analysis {

// Gives `window` width x height centred on its screen (fixed size when
// asked), shows it raised and focused, on top of the others for 100 ms.
void open_on_top(QWidget* window, int width, int height, bool fixed_size);

}  // namespace qf::analysis

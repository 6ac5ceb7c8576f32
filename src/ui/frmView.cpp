#include "ui/frmView.h"

// Placeholder until the viewer is built.
void frmView::showFile(QWidget*, const QString&) {}

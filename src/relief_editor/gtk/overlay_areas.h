#pragma once
// GTK drawing areas over the editor's picture: each draws its view with Cairo and hands it
// the pointer, wheel and key events in window coordinates (y upwards). The window places
// and sizes the areas at the views' frames and keeps the canvas host's frames current; the
// views outlive their areas.

#include <gtk/gtk.h>

class CGDrawView;
class StrokeOverlayView;

GtkWidget* CreateCanvasArea(CGDrawView& view);
GtkWidget* CreateOverlayArea(StrokeOverlayView& view);

#pragma once
// The image editor's picture area in the main window, in GTK 3: the picture background view
// (an input-only event box at the background frame, over the editor page, that clips what it
// holds to that frame) and the picture view inside it, which draws the picture scaled up or
// down to fit, centred, and holds the draw view's area. Frames are given in the content view's coordinates (y upwards) with the
// height of the view they lie in; the widgets turn them into GTK's top-left placement.

#include <gtk/gtk.h>

#include <functional>
#include <opencv2/core.hpp>
#include <string>

#include "relief_editor/canvas_geometry.h"
#include "shell/custom_views.h"

class GtkHRImageView {
public:
    GtkHRImageView();
    ~GtkHRImageView();
    GtkHRImageView(const GtkHRImageView&) = delete;
    GtkHRImageView& operator=(const GtkHRImageView&) = delete;

    GtkWidget* Widget() const { return m_fixed; }
    // The picture of the file; an unreadable file gives a picture of no size. An empty path
    // clears the picture.
    void setImage(const std::string& path);
    // The picture of 8-bit grey or blue-green-red samples (the edited picture); an empty
    // matrix clears it.
    void setPicture(const cv::Mat& picture);
    CGSize imageSize() const;
    // The frame in the background view, whose height is `superHeight`.
    void setFrame(const CGRect& frame, double superHeight);
    const CGRect& frame() const { return m_frame; }
    CGRect bounds() const { return {{0, 0}, m_frame.size}; }
    void setAlphaValue(double alpha) { gtk_widget_set_opacity(m_fixed, alpha); }
    // A child area (the draw view's) at a frame of the picture view.
    void addSubview(GtkWidget* child, const CGRect& frame);
    void moveSubview(GtkWidget* child, const CGRect& frame);
    void removeSubview(GtkWidget* child);

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);

    GtkWidget* m_fixed = nullptr;
    GdkPixbuf* m_image = nullptr;
    CGRect m_frame;
};

class GtkHGDrawBGView {
public:
    GtkHGDrawBGView();
    ~GtkHGDrawBGView();
    GtkHGDrawBGView(const GtkHGDrawBGView&) = delete;
    GtkHGDrawBGView& operator=(const GtkHGDrawBGView&) = delete;

    GtkWidget* Widget() const { return m_box; }
    // The frame in the content view; the content view's overlay places the view there.
    void setFrame(const CGRect& frame);
    const CGRect& frame() const { return m_frame; }
    void setAlphaValue(double alpha) { gtk_widget_set_opacity(m_box, alpha); }
    void addSubview(GtkHRImageView& view);
    void removeSubview(GtkHRImageView& view);

    // The pointer tracking the drawing canvas reads; `onTracking` runs after each change.
    HGDrawBGView model{ViewRect{}};
    std::function<void()> onTracking;

private:
    static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);

    GtkWidget* m_box = nullptr;
    GtkWidget* m_layout = nullptr;
    CGRect m_frame;
};

#pragma once
// The picture files the editor page may have opened: only those the user chose in a panel
// during this run and the recent-image store's own files. A page request naming any other
// path is refused, so that a page cannot read arbitrary files of the user into the editor.

#include <string>

class CGRecetImage;

// The editor's open panel records every picture the user chose.
void RememberEditorChosenPicture(const std::string& path);
void ForgetEditorChosenPictures();
// Chosen in a panel this run, or a file of the store (the shared one by default).
bool IsEditorPictureAllowed(const std::string& path);
bool IsEditorPictureAllowed(const std::string& path, const CGRecetImage& store);

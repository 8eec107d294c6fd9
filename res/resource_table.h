#pragma once
// Which picture file (in art/ beside the executable) stands for each picture resource,
// and its size in pixels.

struct PictureResource {
    int id;
    const char* file;
    int width;
    int height;
};

// Null when the id names no picture.
const PictureResource* FindPictureResource(int id);

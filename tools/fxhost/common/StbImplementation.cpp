// stb's image reading and writing, compiled into fxhost where no stb library
// is installed (the Windows build).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

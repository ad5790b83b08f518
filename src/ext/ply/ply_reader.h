#pragma once
// A small PLY reader with rply-style callbacks: open, read the header, register one callback
// per (element, property), then read the body, which calls back once per value (for a list
// property first with its length, value index -1, then once per item).
//
// Encodings: ascii, binary_little_endian, binary_big_endian (version 1.0); every scalar type
// under both its names (char/int8 ... double/float64) and list properties. All state lives in
// the handle, so several files can be read at once on different threads. Nothing is
// allocated from counts in the file: a count larger than the data ends the read with an error.

#include <cstdint>

struct t_ply_;
struct t_ply_element_;
struct t_ply_property_;
struct t_ply_argument_;
using p_ply = t_ply_*;
using p_ply_element = t_ply_element_*;
using p_ply_property = t_ply_property_*;
using p_ply_argument = t_ply_argument_*;

// Receives each error message; without one, messages go to standard error.
using p_ply_error_cb = void (*)(p_ply ply, const char* message);
// Returns 0 to stop the read (ply_read then fails).
using p_ply_read_cb = int (*)(p_ply_argument argument);

enum e_ply_storage_mode { PLY_BIG_ENDIAN, PLY_LITTLE_ENDIAN, PLY_ASCII, PLY_DEFAULT };

enum e_ply_type {
    PLY_INT8,
    PLY_UINT8,
    PLY_INT16,
    PLY_UINT16,
    PLY_INT32,
    PLY_UINT32,
    PLY_FLOAT32,
    PLY_FLOAT64,
    PLY_LIST,
};

// Opens the file and checks its "ply" magic line; null on failure. idata and pdata are kept
// for ply_get_ply_user_data.
p_ply ply_open(const char* name, p_ply_error_cb error_cb, long idata, void* pdata);
// 1 when the header is well formed, else 0.
int ply_read_header(p_ply ply);
// Registers the callback for one property; the element's instance count, 0 when the file has
// no such element or property.
long ply_set_read_cb(p_ply ply, const char* element_name, const char* property_name, p_ply_read_cb read_cb,
                     void* pdata, long idata);
// Reads the whole body; 1 on success, 0 on a malformed or short body or a callback asking to stop.
int ply_read(p_ply ply);
// Closes the file and frees the handle; 1 on success.
int ply_close(p_ply ply);

int ply_get_ply_user_data(p_ply ply, void** pdata, long* idata);
e_ply_storage_mode ply_get_storage_mode(p_ply ply);

// Inside a callback: the value (every type as a double), the element and instance index, the
// property with the current list length and the value's position in it (-1 for the length;
// for scalar properties the length is 1 and the position 0), and the registered user data.
double ply_get_argument_value(p_ply_argument argument);
int ply_get_argument_element(p_ply_argument argument, p_ply_element* element, long* instance_index);
int ply_get_argument_property(p_ply_argument argument, p_ply_property* property, long* length,
                              long* value_index);
int ply_get_argument_user_data(p_ply_argument argument, void** pdata, long* idata);

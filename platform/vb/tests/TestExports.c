/* TestExports.c - a small shared library whose exports the declared-external
   tests bind: a by-value sum, outputs by reference, a pre-filled buffer, a
   date record and a decorated entry name. */
#include <stdint.h>
#include <string.h>

struct TestDateRecord {
    uint16_t year;
    uint16_t month;
    uint16_t day;
};

int32_t vx_add(int32_t a, int32_t b) { return a + b; }

/* Writes the handle doubled to *out and "4111" followed by the buffer's
   original filler into buffer, keeping its size; returns the size seen. */
int32_t vx_fill(int32_t handle, int32_t* out, char* buffer) {
    *out = handle * 2;
    memcpy(buffer, "4111", 4);
    return (int32_t)strlen(buffer);
}

void vx_today(struct TestDateRecord* record) {
    record->year = 2024;
    record->month = 3;
    record->day = 5;
}

int32_t vx_set_amount(int32_t handle, int32_t cents) __asm__("_vx_set_amount$8");
int32_t vx_set_amount(int32_t handle, int32_t cents) { return handle + cents; }

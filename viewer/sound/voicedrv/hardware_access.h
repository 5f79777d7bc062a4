#pragma once
// The voice driver's access to the DSP, DMA channel 1 and the interrupt
// controller.
#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "platform/machine/vectors.h"

bool vd_dsp_write(uint8_t byte);
void vd_dsp_write_wait(uint8_t byte);
bool vd_dsp_read(uint8_t& byte);
uint8_t vd_dsp_read_wait();
bool vd_dsp_reset();
// Reads a DSP port relative to the driver's base port.
uint8_t vd_port_in(uint16_t relative);

// Stops the DSP's DMA, unless the transfer ends by itself meanwhile.
void halt_dma();
// Channel 1: mode, page (bits 16-19), offset (bits 0-15), count minus one.
void program_dma(uint8_t mode, uint8_t page, uint16_t offset, uint16_t count);
// The 20-bit address the DMA controller is given for a far pointer.
uint32_t physical_address(FarPtr p);

void install_irq_handler(NativeHandler handler);
void remove_irq_handler();
void set_status(uint16_t value);

constexpr uint8_t DMA_MODE_OUTPUT = 0x49;
constexpr uint8_t DMA_MODE_INPUT = 0x45;
constexpr uint16_t DMA_SINGLE_MASK_PORT = 0x0A;
constexpr uint16_t DMA_MODE_PORT = 0x0B;
constexpr uint16_t DMA_FLIP_FLOP_PORT = 0x0C;
constexpr uint16_t DMA_CHANNEL1_ADDRESS_PORT = 0x02;
constexpr uint16_t DMA_CHANNEL1_COUNT_PORT = 0x03;
constexpr uint16_t DMA_CHANNEL1_PAGE_PORT = 0x83;
constexpr uint8_t DMA_MASK_CHANNEL1 = 0x05;
constexpr uint8_t DMA_UNMASK_CHANNEL1 = 0x01;

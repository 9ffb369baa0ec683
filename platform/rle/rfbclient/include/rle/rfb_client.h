// The client side of libvdsrv's RLE rectangles over libvncclient, for the programs that view
// them (the viewer tool, the session tests' client, the benchmark): one decoder for all.
#pragma once

#include <rfb/rfbclient.h>

/* The encoding number of RLE rectangles, in SetEncodings and in rectangle headers. */
#define RLE_RFB_ENCODING (-525)

/* A handleEncoding for an rfbClientProtocolExtension: for an RLE rectangle, whose header
   libvncclient has read, reads its runs from the server one step at a time (never past the
   rectangle) into the client's framebuffer; pixels outside the framebuffer are dropped.
   Returns FALSE for another encoding and when the server's bytes ran out. */
rfbBool rle_decode_rfb_rectangle(rfbClient* client, rfbFramebufferUpdateRectHeader* rect);

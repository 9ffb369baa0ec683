// vnc_viewer HOST PORT FRAMES OUT.png [rle]
// Connects to an RFB server with libvncclient, asks for FRAMES updates (the first one whole,
// then incremental) and saves what it received as a PNG. With "rle" it also offers the
// server's run-length encoding (-525) and decodes it.
#include <rfb/rfbclient.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "rle/rfb_client.h"

namespace {

int finished = 0;
long rle_rectangles = 0;
int rle_encodings[] = {RLE_RFB_ENCODING, 0};
int no_encodings[] = {0};

rfbBool DecodeRle(rfbClient* c, rfbFramebufferUpdateRectHeader* rect) {
    if (!rle_decode_rfb_rectangle(c, rect)) return FALSE;
    ++rle_rectangles;
    return TRUE;
}

rfbClientProtocolExtension extension = {no_encodings, DecodeRle, nullptr,
                                        nullptr,      nullptr,   nullptr};

void Finished(rfbClient*) {
    ++finished;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s HOST PORT FRAMES OUT.png [rle]\n", argv[0]);
        return 2;
    }
    const int frames = atoi(argv[3]);
    if (argc > 5 && strcmp(argv[5], "rle") == 0) extension.encodings = rle_encodings;
    rfbClientRegisterExtension(&extension);
    rfbClient* c = rfbGetClient(8, 3, 4);
    free(c->serverHost);
    c->serverHost = strdup(argv[1]);
    c->serverPort = atoi(argv[2]);
    c->appData.encodingsString = "raw";
    c->FinishedFrameBufferUpdate = Finished;
    if (!rfbInitClient(c, nullptr, nullptr)) {
        fprintf(stderr, "cannot connect to %s:%s\n", argv[1], argv[2]);
        return 1;
    }
    for (int asked = 1; finished < frames;) {
        int n = WaitForMessage(c, 2000000);
        if (n <= 0 || !HandleRFBServerMessage(c)) break;
        if (finished == asked && finished < frames) {
            SendFramebufferUpdateRequest(c, 0, 0, c->width, c->height, TRUE);
            ++asked;
        }
    }
    // libvncclient keeps R, G, B in the low three bytes of each 32-bit pixel.
    cv::Mat bgr(c->height, c->width, CV_8UC3);
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) {
            const uint8_t* p = c->frameBuffer + (size_t(y) * c->width + x) * 4;
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(p[2], p[1], p[0]);
        }
    }
    bool saved = cv::imwrite(argv[4], bgr);
    printf("received %d updates (%ld RLE rectangles) of %dx%d from \"%s\", saved %s\n", finished,
           rle_rectangles, c->width, c->height, c->desktopName, saved ? argv[4] : "nothing");
    free(c->frameBuffer);
    c->frameBuffer = nullptr;
    rfbClientCleanup(c);
    return saved && finished >= frames ? 0 : 1;
}

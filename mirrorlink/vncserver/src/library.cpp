// libvdsrv is made of its static core, taken whole.

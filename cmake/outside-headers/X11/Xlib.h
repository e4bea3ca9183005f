// Stands in for <X11/Xlib.h> in the letter's sources (run/, content/): the letter sees only the
// host's and the platform's interfaces; what it needs from outside goes through them.
#error "<X11/Xlib.h> is not for the letter: go through the host's or the platform's interface"

#!/bin/sh
# A stand-in for the mock host program that serves no pipe: it notes its process id and every
# termination request in the test's temporary folder and, with MOCK_HOST_IGNORES_TERM=1, keeps
# running after one, as a hung program does.
if [ "$MOCK_HOST_IGNORES_TERM" = 1 ]; then
  trap 'echo asked >> "$TMPDIR/mock-host.log"' TERM
else
  trap 'echo asked >> "$TMPDIR/mock-host.log"; exit 0' TERM
fi
# The id is noted only once the traps stand: a test that sends its request as soon as it reads
# the id must find them.
echo $$ > "$TMPDIR/mock-host.pid"
# A background sleep and wait, so that a request is noted at once, not after the sleep.
while :; do sleep 1 & wait $!; done

// Draws a die-cut line and then never returns: the watchdog stops the run and the line goes
// with the rolled-back transaction.
doc.addDieCutOffset(5.0, "Should_Rollback");
for (;;) {
}

/*
 * The floor for tablica's benchmark: the same reads, writes and single
 * system() request in plain C, with scanf doing the reading.  Built
 * statically, it is the cost of the job with nothing of C++ on top.
 */
#include <stdio.h>
#include <stdlib.h>

/* tablica's own pause request, made by the build from src/pause.sh. */
#include "pause_command.h"

static void
line_end(void)
{
	fputs("\n", stdout);
	fflush(stdout);
}

static void
report(const char *message, int value)
{
	printf("%s%d", message, value);
	line_end();
	line_end();
}

int
main(void)
{
	int table[10] = {0};
	int good = 1, zeros = 0, positives = 0, evens = 0, largest, i;

	for (i = 0; i < 10; i++) {
		fputs("Poadj element tablicy: ", stdout);
		if (good) {
			fflush(stdout);
			good = scanf("%d", &table[i]) == 1;
		}
	}
	line_end();
	for (i = 0; i < 10; i++)
		printf(" %d", table[i]);
	line_end();
	line_end();
	for (i = 0; i < 10; i++)
		zeros += table[i] == 0;
	report("Ilosc zer wynosi: ", zeros);
	for (i = 0; i < 10; i++)
		positives += table[i] > 0;
	report("Ilosc liczb dodatnich wynosi: ", positives);
	for (i = 0; i < 10; i++)
		evens += (table[i] & 1) == 0;
	report("Ilosc liczb parzystych wynosi: ", evens);
	largest = table[0];
	for (i = 0; i < 10; i++)
		if (table[i] > largest)
			largest = table[i];
	report("Najwiekszy element tablicy wynosi: ", largest);
	(void)system(pause_command);
	return 0;
}

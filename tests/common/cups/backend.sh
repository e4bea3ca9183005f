#!/bin/sh
# Test backend of the private print scheduler: keeps each job's document and its arguments in
# the folder that the device URI names (koru2test:/folder). Called without arguments, it lists
# its device, as every backend does.
if [ $# -eq 0 ]; then
  echo 'direct koru2test "Unknown" "koru2 test backend"'
  exit 0
fi
folder=${DEVICE_URI#koru2test:}
job=$1
if [ -n "$6" ]; then
  cat "$6" > "$folder/job-$job.data" || exit 1
else
  cat > "$folder/job-$job.data" || exit 1
fi
printf 'user=%s\ntitle=%s\ncopies=%s\noptions=%s\n' "$2" "$3" "$4" "$5" > "$folder/job-$job.tmp" || exit 1
# The arguments file appears last and whole: it tells the test that the job is complete.
mv "$folder/job-$job.tmp" "$folder/job-$job.info" || exit 1
exit 0

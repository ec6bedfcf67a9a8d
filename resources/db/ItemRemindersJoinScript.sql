CREATE OR ALTER VIEW TASKFULLVIEW AS
select T.*,U.TaskIndex,R.idReminder,R.ShowTime,R.SoundType,R.SoundFile,R.MessageType,R.MessageText,R.RunProgram
from TASKEDITVIEW T left join TASKUSERDATAVIEW U on U.idTask=T.idTask left join REMINDERS R on R.idTask=T.idTask and R.ItemType=3 and T.Status=0
and not exists(select 1 from REMINDERUSERDATAVIEW RU where RU.idReminder=R.idReminder and RU.Status=2);
COMMIT;
CREATE OR ALTER VIEW TODOFULLVIEW AS
select T.*,U.Expanded,U.ToDoIndex,R.idReminder,R.ShowTime,R.SoundType,R.SoundFile,R.MessageType,R.MessageText,R.RunProgram
from TODOEDITVIEW T left join TODOUSERDATAVIEW U on U.idToDo=T.idToDo left join REMINDERS R on R.idTask=T.idToDo and R.ItemType=4 and T.Status=0
and not exists(select 1 from REMINDERUSERDATAVIEW RU where RU.idReminder=R.idReminder and RU.Status=2);
COMMIT;
update DBParams set DBSubVersion=6;

CREATE OR ALTER VIEW TASKFULLVIEW AS
select T.*,U.TaskIndex,R.idReminder,R.RemShowTime ShowTime,R.SoundType,R.SoundFile,R.MessageType,R.MessageText,R.RunProgram
from TASKEDITVIEW T left join TASKUSERDATAVIEW U on U.idTask=T.idTask left join REMINDERFULLVIEW R on R.idTask=T.idTask and R.ItemType=3 and (R.Status is null or R.Status<>2);
COMMIT;
CREATE OR ALTER VIEW TODOFULLVIEW AS
select T.*,U.Expanded,U.ToDoIndex,R.idReminder,R.RemShowTime ShowTime,R.SoundType,R.SoundFile,R.MessageType,R.MessageText,R.RunProgram
from TODOEDITVIEW T left join TODOUSERDATAVIEW U on U.idToDo=T.idToDo left join REMINDERFULLVIEW R on R.idTask=T.idToDo and R.ItemType=4 and (R.Status is null or R.Status<>2);
COMMIT;
update DBParams set DBSubVersion=3;
